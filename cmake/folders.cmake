# One static library per folder of src/, named vesk_<folder>. A folder's
# CMakeLists.txt says which other folders it may use:
#
#   vesk_folder(PUBLIC base term PRIVATE color LIBS fmt::fmt-header-only)
#
# PUBLIC folders are those its headers include (whoever uses the folder sees
# them too), PRIVATE ones only its sources include, LIBS are outside
# libraries its sources use. Every library sees the headers of src/ through
# a directory of its own that holds only its own folder, so including a
# header of a folder not named here fails to compile. vesk_core stands for
# every folder, for the program, the tests and the benchmarks.
set(VESK_FOLDER_VIEWS ${PROJECT_BINARY_DIR}/folders)

function(vesk_folder)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PUBLIC;PRIVATE;LIBS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vesk_folder: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target vesk_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  set(view ${VESK_FOLDER_VIEWS}/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
  foreach(dep IN LISTS arg_PUBLIC)
    target_link_libraries(${target} PUBLIC vesk_${dep})
  endforeach()
  foreach(dep IN LISTS arg_PRIVATE)
    target_link_libraries(${target} PRIVATE vesk_${dep})
  endforeach()
  if(arg_LIBS)
    target_link_libraries(${target} PRIVATE ${arg_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VESK_FOLDER_TARGETS ${target})
endfunction()
