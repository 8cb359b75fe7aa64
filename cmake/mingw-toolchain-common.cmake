# What both Windows builds share; the toolchain file that includes this sets
# SONIVEX_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first, and SONIVEX_WINEARCH
# where the build's programs need a Wine prefix other than the 32-bit one.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives every program std::thread and std::mutex; its
# winpthread is linked in statically like the rest of the runtime.
set(CMAKE_C_COMPILER ${SONIVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONIVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SONIVEX_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${SONIVEX_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/${SONIVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The player loads the DLL next to nothing of ours, and a DAW its plug-in:
# libgcc, libstdc++ and winpthread go inside every binary, which then imports
# only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every program of the build that CTest starts goes through Wine with a
# prefix of its own inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
if(SONIVEX_WINEARCH)
  list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env SONIVEX_WINEARCH=${SONIVEX_WINEARCH})
endif()
