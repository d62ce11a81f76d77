# The Debian package: `cpack -G DEB` in a build tree without sanitizers
# gives vesk_<version>-<revision>_<arch>.deb with what install.cmake installs.

# The program's version line says "1.0-alpha"; in a Debian version "-alpha"
# would read as a revision, and "~" sorts a pre-release before 1.0 itself.
set(VESK_VERSION_SUFFIX alpha)
set(VESK_DEB_VERSION "${PROJECT_VERSION}~${VESK_VERSION_SUFFIX}")

# The page project's web address: the built-in clone address without
# ".git", read from the one place that holds it.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/config/settings.h clone_line
     REGEX "kCloneAddress = \"[^\"]+\"")
string(REGEX MATCH "\"(https?://[^\"]+)\"" _ "${clone_line}")
string(REGEX REPLACE "\\.git$" "" VESK_HOMEPAGE "${CMAKE_MATCH_1}")
if(VESK_HOMEPAGE STREQUAL "")
  message(FATAL_ERROR "no clone address found in src/config/settings.h")
endif()

# libgit2 is opened with dlopen by its soname, so the dependency scan does
# not see it: name the package that holds that soname. The soname is the
# one the git layer was compiled with.
get_target_property(git_defs vesk_git COMPILE_DEFINITIONS)
string(REGEX MATCH "VESK_LIBGIT2_SONAME=\"?([^\";]+)" _ "${git_defs}")
set(libgit2_soname "${CMAKE_MATCH_1}")
if(libgit2_soname STREQUAL "")
  message(FATAL_ERROR "the libgit2 soname of the build is not known")
endif()
set(VESK_LIBGIT2_PACKAGE "")
get_filename_component(libgit2_dir ${LIBGIT2_SHARED} DIRECTORY)
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  execute_process(COMMAND ${DPKG_QUERY} -S ${libgit2_dir}/${libgit2_soname}
                  OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^([a-z0-9][a-z0-9+.-]*)(:[a-z0-9-]+)?: " _ "${owner}")
  set(VESK_LIBGIT2_PACKAGE "${CMAKE_MATCH_1}")
endif()
if(VESK_LIBGIT2_PACKAGE STREQUAL "")
  # Debian's rule for library packages: libgit2.so.1.5 is in libgit2-1.5
  # (a hyphen because the name ends in a digit).
  string(REGEX MATCH "^lib(.+)\\.so\\.(.+)$" _ "${libgit2_soname}")
  set(VESK_LIBGIT2_PACKAGE "lib${CMAKE_MATCH_1}-${CMAKE_MATCH_2}")
endif()
message(STATUS "The package depends on ${VESK_LIBGIT2_PACKAGE} for ${libgit2_soname}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk)
set(CPACK_PACKAGE_VERSION "${VESK_DEB_VERSION}")
set(CPACK_PACKAGE_VENDOR "the vesk developers")
set(VESK_MAINTAINER "vesk developers <vesk@example.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VESK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "interactive terminal client for community command-summary pages")
set(CPACK_PACKAGE_DESCRIPTION
    "vesk shows the tips of a command's summary page from the vesk-pages
project: a short description and example command lines. It lists the tips
with fuzzy search and vim keys, asks for the chosen example's arguments with
file-name completion, confirms, and runs the command. With -s it prints the
page like a conventional client. The pages are kept in a local git clone,
fetched on first use and refreshed with -u.")
set(CPACK_STRIP_FILES OFF)  # install.cmake strips the program itself

set(CPACK_DEBIAN_PACKAGE_VERSION "${VESK_DEB_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VESK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# libc and the rest from dpkg-shlibdeps; libgit2 named above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VESK_LIBGIT2_PACKAGE}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")

include(CPack)
