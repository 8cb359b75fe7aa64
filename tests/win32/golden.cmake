# The golden test for one host format: the same input, rendered natively by
# sonivex-render and on Windows (under Wine), must give identical bytes.
#
#   cmake -DBITS=16 -DCHANNELS=2 [-DRATE=48000] -DNATIVE_BIN=... -DEMULATOR=wine-run.sh|prefix
#         -DTEST_HOST=...exe -DCORE_RENDER=...exe -DWORK_DIR=... -P golden.cmake
#
# Two Windows renderers take part:
#   dll   sonivex-test-host, which plays the file through dsp_soni.dll as the
#         player does;
#   core  sonivex-core-render built for Windows: the same pipeline linked
#         straight in, so every preset and parameter set is compared across
#         the two compilers.
# Two native references:
#   render  sonivex-render --player-stream with the same options, as far
#           as the input goes;
#   fresh   sonivex-core-render --fresh: the stages as constructed (no
#           sonivex-render options give that state: it always sets a preset).
# Native sonivex-core-render is checked against sonivex-render in every
# "render" case, so it is a trustworthy stand-in where "fresh" is used.
#
# Cases are "via|reference|options|block sizes". Through the DLL the
# options become what a user does: the preset and the slider values are
# stored in the plug-in's registry settings before Init, --bypass is a click
# on the panel (see sonivex-test-host). Without options the DLL plays the
# preset its panel applies at start-up, classical, which is also
# sonivex-render's default.

cmake_minimum_required(VERSION 3.22)

set(cases
  "dll|render||100 1000 4096"
  "dll|render|--preset hiphop|1000"
  "dll|render|--preset techno|4096"
  "dll|render|--preset rock --exciter 0.9|576"
  "dll|render|--bass 1 --exciter 1 --surround 1 --volume 1|1000"
  "dll|render|--bypass|1000"
  "dll|render|--match-rate|1000"
  "dll|render|--match-rate --preset techno|576"
  "core|render|--preset classical|100 1000 4096"
  "core|render|--preset hiphop|1000"
  "core|render|--preset jazz|1000"
  "core|render|--preset rock|576"
  "core|render|--preset techno|100 4096"
  "core|render|--bass 1 --exciter 1 --surround 1 --volume 1|1000"
  "core|render|--preset rock --bass 0 --exciter 0 --surround 0 --volume 0.25|4096"
  "core|render|--bypass|576"
  "core|render|--match-rate --preset jazz|4096"
)

foreach(v BITS CHANNELS EMULATOR TEST_HOST CORE_RENDER WORK_DIR)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "golden.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT NATIVE_BIN)
  message(FATAL_ERROR
    "The golden test needs a native build of this tree: configure this build with "
    "-DSONIVEX_NATIVE_BIN=<native build>/bin after building sonivex-render, "
    "sonivex-core-render and sonivex-make-test-wav there.")
endif()
foreach(tool sonivex-render sonivex-core-render sonivex-make-test-wav)
  if(NOT EXISTS "${NATIVE_BIN}/${tool}")
    message(FATAL_ERROR "${NATIVE_BIN}/${tool} is missing: build the native tree first (SONIVEX_NATIVE_BIN=${NATIVE_BIN})")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(NOT RATE)
  set(RATE 44100)
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}${err}")
  endif()
endfunction()

set(failures "")
function(expect_same reference candidate what)
  file(SIZE "${reference}" reference_size)
  file(SIZE "${candidate}" candidate_size)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${reference}" "${candidate}" RESULT_VARIABLE differ)
  if(differ OR reference_size EQUAL 0)
    set(detail "${reference_size} and ${candidate_size} bytes")
    find_program(CMP cmp)
    if(CMP)
      execute_process(COMMAND "${CMP}" "${reference}" "${candidate}" OUTPUT_VARIABLE first ERROR_VARIABLE first)
      string(STRIP "${first}" first)
      string(APPEND detail "; ${first}")
    endif()
    set(failures "${failures}  ${what}: ${detail}\n" PARENT_SCOPE)
  endif()
endfunction()

set(dir "${WORK_DIR}/${BITS}bit-${CHANNELS}ch-${RATE}Hz")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
set(input "${dir}/input.wav")
run("${NATIVE_BIN}/sonivex-make-test-wav" --bits ${BITS} --channels ${CHANNELS} --rate ${RATE} "${input}")

set(count 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 via)
  list(GET parts 1 reference)
  list(GET parts 2 options)
  list(GET parts 3 blocks)
  separate_arguments(options UNIX_COMMAND "${options}")
  separate_arguments(blocks UNIX_COMMAND "${blocks}")
  foreach(block IN LISTS blocks)
    math(EXPR count "${count} + 1")
    set(common --bits ${BITS} --block ${block} --quiet)
    set(base "${dir}/case${count}")
    string(REPLACE ";" " " shown "${via} [${options}] --block ${block}")

    if(reference STREQUAL "fresh")
      if(options)
        message(FATAL_ERROR "case '${case}': the fresh state takes no options")
      endif()
      run("${NATIVE_BIN}/sonivex-core-render" --fresh ${common} "${input}" "${base}-native.raw")
    elseif(reference STREQUAL "render")
      # The player's stream, as the DLL gives it; the renderer's goes on past
      # the input by the latency, which a player never gets to hear.
      run("${NATIVE_BIN}/sonivex-core-render" ${options} ${common} "${input}" "${base}-native-core.raw")
      run("${NATIVE_BIN}/sonivex-render" --player-stream ${options} ${common} "${input}" "${base}-stream.raw")
      file(SIZE "${base}-native-core.raw" stream_bytes)
      execute_process(COMMAND head -c ${stream_bytes} "${base}-stream.raw" OUTPUT_FILE "${base}-native.raw"
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot cut ${base}-stream.raw")
      endif()
      expect_same("${base}-native.raw" "${base}-native-core.raw" "${shown}: native core renderer vs sonivex-render")
    else()
      message(FATAL_ERROR "case '${case}': unknown reference '${reference}'")
    endif()

    if(via STREQUAL "dll")
      run(${emulator} "${TEST_HOST}" ${options} ${common} "${input}" "${base}-dll.raw")
      expect_same("${base}-native.raw" "${base}-dll.raw" "${shown}: DLL vs native ${reference}")
    elseif(via STREQUAL "core")
      run(${emulator} "${CORE_RENDER}" ${options} ${common} "${input}" "${base}-windows-core.raw")
      expect_same("${base}-native.raw" "${base}-windows-core.raw" "${shown}: Windows build vs native ${reference}")
    else()
      message(FATAL_ERROR "case '${case}': unknown renderer '${via}'")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${BITS}-bit, ${CHANNELS} channel(s), ${RATE} Hz: outputs differ (files in ${dir}):\n${failures}")
endif()
message(STATUS "${BITS}-bit, ${CHANNELS} channel(s), ${RATE} Hz: ${count} renders identical")
