# The Windows panel's pictures (taken under Wine) against the native
# snapshot tool's, byte for byte: both are the same PNG encoder's output
# of the pixels, so equal files mean equal pixels.
#
#   cmake -DPROGRAM=... "-DEMULATOR=a|b" -DSNAPSHOT=.../sonivex-panel-snapshot -DDIR=... -P clap_panel_win32.cmake
cmake_minimum_required(VERSION 3.22)
foreach(v PROGRAM SNAPSHOT DIR)
  if(NOT ${v})
    message(FATAL_ERROR "clap_panel_win32.cmake needs -D${v}=...")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(failures "")
# name | the program's arguments | the snapshot tool's
foreach(case "scale1|picture,1|--scale,1" "scale2|picture,2|--scale,2" "automation|automation|--exciter,0.25")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 args)
  list(GET parts 2 snap)
  string(REPLACE "," ";" args "${args}")
  string(REPLACE "," ";" snap "${snap}")
  run(${emulator} "${PROGRAM}" ${args} "${DIR}/${name}-wine.png")
  run("${SNAPSHOT}" ${snap} -o "${DIR}/${name}-snapshot.png")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${DIR}/${name}-wine.png" "${DIR}/${name}-snapshot.png"
                  RESULT_VARIABLE differ)
  if(differ)
    string(APPEND failures "  ${name}: the panel under Wine differs from the snapshot tool's\n")
  endif()
endforeach()
run(${emulator} "${PROGRAM}" drag)
if(failures)
  message(FATAL_ERROR "${failures}pictures in ${DIR}")
endif()
