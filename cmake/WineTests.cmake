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

# sonivex_add_gtest(target [discovery options...])
function(sonivex_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    sonivex_wine_test(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  # Suites that still call gtest_discover_tests directly get the Wine
  # registration too.
  function(gtest_discover_tests target)
    sonivex_add_gtest(${target})
  endfunction()
endif()
