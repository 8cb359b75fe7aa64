# The 64-bit Windows build: x86-64, MinGW-w64 (Debian: g++-mingw-w64-x86-64),
# for the DAW plug-ins (every current Windows DAW is a 64-bit program).
#
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
#
# Its programs run under 64-bit Wine (Debian: wine64) in a 64-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SONIVEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(SONIVEX_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
