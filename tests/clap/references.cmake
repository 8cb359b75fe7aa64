# The renderer's output for the CLAP tests: the test program writes its
# input (a float WAV for each channel count), the native sonivex-render
# plays it with the defaults and with every preset.
#
#   cmake -DTEST_PROGRAM=... "-DEMULATOR=a|b" -DRENDER=.../sonivex-render -DDIR=... -P references.cmake

cmake_minimum_required(VERSION 3.22)
foreach(v TEST_PROGRAM RENDER DIR)
  if(NOT ${v})
    message(FATAL_ERROR "references.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT EXISTS "${RENDER}")
  message(FATAL_ERROR "${RENDER} is missing: build the native tree first")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
run(${emulator} "${TEST_PROGRAM}" --write-input "${DIR}")

# The player's stream: the input delayed by the engine's latency, which is
# what a plug-in that reports that latency plays. A renderer that removes the
# latency by default gives it under --player-stream (and longer: the tests
# compare the input's length).
execute_process(COMMAND "${RENDER}" --help OUTPUT_VARIABLE help ERROR_VARIABLE help)
set(stream "")
if(help MATCHES "--player-stream")
  set(stream --player-stream)
endif()

foreach(layout stereo mono)
  if(NOT EXISTS "${DIR}/${layout}.wav")
    message(FATAL_ERROR "the test program wrote no ${DIR}/${layout}.wav")
  endif()
  run("${RENDER}" --quiet --bits 32 ${stream} "${DIR}/${layout}.wav" "${DIR}/${layout}-default.raw")
  foreach(preset classical hiphop jazz rock techno)
    run("${RENDER}" --quiet --bits 32 ${stream} --preset ${preset} "${DIR}/${layout}.wav" "${DIR}/${layout}-${preset}.raw")
  endforeach()
endforeach()
