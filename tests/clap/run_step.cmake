# run(COMMAND...): one step of a CLAP test script; a failure ends the
# script with the command line and everything it printed.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}${err}")
  endif()
  if(out OR err)
    message(STATUS "${out}${err}")
  endif()
endfunction()
