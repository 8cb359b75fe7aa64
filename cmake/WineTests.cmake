# How test programs are registered with CTest, in both builds.
#
# Native: every GoogleTest case becomes a CTest test (gtest_discover_tests).
# Windows build: a program runs under Wine as one CTest test. Listing its
# cases would mean starting Wine while CTest reads the test files, before the
# prefix exists and within the discovery timeout; one test per program keeps
# every Wine start inside a test that has a timeout and the prefix fixture.
#
# Included from tests/CMakeLists.txt after include(GoogleTest).

set(SONIVEX_WINE_TIMEOUT 300 CACHE STRING "Seconds before a test under Wine counts as hung")

if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "The Windows build needs CMAKE_CROSSCOMPILING_EMULATOR (see cmake/toolchain-i686-w64-mingw32.cmake)")
  endif()
  # One prefix for the whole run: made (or refreshed) first, its Wine
  # processes ended last, so nothing outlives the X display of the run.
  add_test(NAME wine.prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --boot)
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine.shutdown COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --shutdown)
  set_tests_properties(wine.shutdown PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# sonivex_wine_test(name...): the tests need the prefix and get a timeout.
function(sonivex_wine_test)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${SONIVEX_WINE_TIMEOUT})
  endif()
endfunction()

# sonivex_add_gtest(target [gtest_discover_tests options...])
# Under Wine the options that make sense for one test per program are kept:
# WORKING_DIRECTORY, EXTRA_ARGS, TEST_PREFIX/TEST_SUFFIX and PROPERTIES.
function(sonivex_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
      "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;DISCOVERY_MODE;DISCOVERY_TIMEOUT;TEST_LIST;XML_OUTPUT_DIR"
      "EXTRA_ARGS;PROPERTIES;TEST_FILTER")
    set(name ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX})
    if(arg_WORKING_DIRECTORY)
      add_test(NAME ${name} COMMAND ${target} ${arg_EXTRA_ARGS} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    else()
      add_test(NAME ${name} COMMAND ${target} ${arg_EXTRA_ARGS})
    endif()
    sonivex_wine_test(${name})
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
      # Whatever the suite asked for, it still needs the prefix.
      set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  # Suites that still call gtest_discover_tests directly get the Wine
  # registration too.
  function(gtest_discover_tests target)
    sonivex_add_gtest(${target} ${ARGN})
  endfunction()
endif()
