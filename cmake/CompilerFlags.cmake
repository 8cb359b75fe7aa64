# Flags that keep the arithmetic identical in the native and the Windows
# build: no contraction into fused multiply-adds, no fast-math, and SSE2
# rather than x87 extended precision on 32-bit x86.
function(sonivex_number_flags target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_CXX_COMPILER MATCHES "i686")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()

# sonivex_layer_library(target): one layer of the code (engine, toolkit,
# panel) as a library that every shell links instead of compiling its
# sources again. On Linux the same objects also go into the LV2 modules, so
# they are built position-independent, and hidden: a module exports its entry
# point only, and a host with a copy of these classes of its own (a test that
# loads the UI beside the panel code) keeps the two apart.
function(sonivex_layer_library target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  sonivex_number_flags(${target})
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

# Applied to everything: warnings, and the same number rules for all code.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
# GCC 12's straight-line vectoriser pairs two channels' double expressions
# and drops the rounding to float written between them (the bass stage's
# scalar stereo loop came out with unrounded inputs to its crossover). The
# stereo loops that matter for speed are paired by hand.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()
if(CMAKE_CXX_COMPILER MATCHES "i686" OR CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(SONIVEX_SANITIZE)
  add_compile_options(-fsanitize=${SONIVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SONIVEX_SANITIZE})
endif()

# In the fuzzing tree every library is built with libFuzzer's coverage
# instrumentation: a target guided only by its own harness file cannot see
# the branches of the decoder or the pipeline it drives. The harnesses add
# -fsanitize=fuzzer themselves, which links libFuzzer.
if(SONIVEX_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# The native Linux programs and modules are hardened as Debian hardens its
# own packages; none of these flags touches the arithmetic. Not in the
# Windows build (MinGW would need libssp beside the DLL), nor in the
# sanitizer and fuzzing trees, whose runtimes do checks of their own.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT SONIVEX_SANITIZE AND NOT SONIVEX_FUZZ)
  add_compile_options(-fstack-protector-strong "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro,-z,now)
endif()
