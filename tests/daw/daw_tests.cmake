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

# sonivex_module_pe_test(name FILE <plug-in file> EXPORTS name[|name...])
# In a Windows tree: the file's PE header, exports and imports
# (cmake/check_module_pe.cmake), read on the build machine.
function(sonivex_module_pe_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE;EXPORTS" "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(magic 020b)
  else()
    set(magic 010b)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DFILE=${arg_FILE} -DOBJDUMP=${CMAKE_OBJDUMP} -DMAGIC=${magic} "-DEXPORTS=${arg_EXPORTS}"
            -DEXTRA_DLLS=ole32.dll -P ${CMAKE_SOURCE_DIR}/cmake/check_module_pe.cmake)
endfunction()
