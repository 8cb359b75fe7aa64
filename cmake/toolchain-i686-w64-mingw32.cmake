# The Windows build: 32-bit x86, MinGW-w64 (Debian: g++-mingw-w64-i686).
#
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# Programs built here run under Wine (see wine-run.sh), so ctest drives the
# Windows tests like any other.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SONIVEX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
