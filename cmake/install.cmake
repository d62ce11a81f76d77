# What `cmake --install` puts under the prefix: the program, its man page,
# its bash and zsh completions, and beside them the scripts of the Ctrl-G
# widget for bash, zsh and fish (share/vesk/vesk.bash, ...: sourced by a
# user's start-up file). They are all written at build time by the built
# program itself (generate.cmake), so they cannot drift from it. Tests, benchmarks and fuzz targets are
# not installed.
include(GNUInstallDirs)

option(VESK_INSTALL_STRIP "Strip the debug information from the installed program" ON)
# Debian's zsh reads /usr/share/zsh/vendor-completions; under /usr/local it
# reads share/zsh/site-functions instead.
set(VESK_INSTALL_ZSHDIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE STRING
    "Where the zsh completion function is installed, below the prefix")
find_program(GZIP gzip REQUIRED)

set(VESK_GENERATED ${PROJECT_BINARY_DIR}/generated)
set(VESK_MAN_PAGE ${VESK_GENERATED}/vesk.1.gz)
set(VESK_BASH_COMPLETION ${VESK_GENERATED}/bash/vesk)
set(VESK_ZSH_COMPLETION ${VESK_GENERATED}/zsh/_vesk)
set(VESK_WIDGETS ${VESK_GENERATED}/widget/vesk.bash ${VESK_GENERATED}/widget/vesk.zsh
                 ${VESK_GENERATED}/widget/vesk.fish)

foreach(kind man bash zsh init-bash init-zsh init-fish)
  if(kind STREQUAL "man")
    set(out ${VESK_MAN_PAGE})
  elseif(kind STREQUAL "bash")
    set(out ${VESK_BASH_COMPLETION})
  elseif(kind STREQUAL "zsh")
    set(out ${VESK_ZSH_COMPLETION})
  else()
    string(REPLACE "init-" "" shell ${kind})
    set(out ${VESK_GENERATED}/widget/vesk.${shell})
  endif()
  get_filename_component(dir ${out} DIRECTORY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vesk> -DKIND=${kind} -DOUTPUT=${out}
            -DGZIP=${GZIP} -P ${PROJECT_SOURCE_DIR}/cmake/generate.cmake
    DEPENDS vesk ${PROJECT_SOURCE_DIR}/cmake/generate.cmake
    COMMENT "Generating ${out}"
    VERBATIM)
endforeach()
add_custom_target(vesk_generated ALL
                  DEPENDS ${VESK_MAN_PAGE} ${VESK_BASH_COMPLETION} ${VESK_ZSH_COMPLETION}
                          ${VESK_WIDGETS})

install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VESK_INSTALL_STRIP AND CMAKE_STRIP)
  # The build tree keeps the full binary, debug information included, for
  # debuggers; the installed copy is stripped. The path is worked out at
  # install time, so that --prefix and DESTDIR (and CPack's staging) apply.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(installed "${CMAKE_INSTALL_BINDIR}/vesk")
  else()
    set(installed "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vesk")
  endif()
  install(CODE "
    message(STATUS \"Stripping: \$ENV{DESTDIR}${installed}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}${installed}\"
                    COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(FILES ${VESK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VESK_BASH_COMPLETION}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${VESK_ZSH_COMPLETION} DESTINATION ${VESK_INSTALL_ZSHDIR})
install(FILES ${VESK_WIDGETS} DESTINATION ${CMAKE_INSTALL_DATADIR}/vesk)
