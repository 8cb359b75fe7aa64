# sonivex_host_program(target MODULE <plug-in target> DEFINE <name>=<value>
#                      SOURCES ... [LIBRARIES ...])
# A program of the DAW shells' tests that loads the plug-in file through a
# host of our own: built after the plug-in, told where it is by DEFINE.
function(sonivex_host_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MODULE" "DEFINE;SOURCES;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${arg_DEFINE})
  add_dependencies(${target} ${arg_MODULE})
endfunction()
