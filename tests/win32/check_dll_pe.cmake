# dsp_soni.dll as a player and a bare Windows see it: a 32-bit x86 DLL whose
# only export is the undecorated winampDSPGetHeader2, and which imports
# nothing but Windows system DLLs (the C and C++ runtimes are inside it).
#
#   cmake -DDLL=path/dsp_soni.dll -DOBJDUMP=i686-w64-mingw32-objdump -P check_dll_pe.cmake

cmake_minimum_required(VERSION 3.22)

# DLLs every Windows installation has. Anything else beside the player,
# libstdc++-6.dll, libgcc_s_*.dll or libwinpthread-1.dll above all, would
# be missing on a user's machine.
set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll comdlg32.dll msvcrt.dll)

foreach(v DLL OBJDUMP)
  if(NOT ${v})
    message(FATAL_ERROR "check_dll_pe.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "${DLL} does not exist; build the dsp_soni target")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${err}")
endif()

set(problems "")

if(NOT dump MATCHES "file format pei-i386")
  string(APPEND problems "not a PE32 file for i386\n")
endif()
# IMAGE_FILE_DLL (0x2000) in the file header's characteristics.
if(dump MATCHES "\nCharacteristics 0x([0-9a-fA-F]+)")
  math(EXPR is_dll "0x${CMAKE_MATCH_1} & 0x2000")
  if(is_dll EQUAL 0)
    string(APPEND problems "not marked as a DLL (characteristics 0x${CMAKE_MATCH_1})\n")
  endif()
else()
  string(APPEND problems "no file characteristics in objdump's output\n")
endif()
if(NOT dump MATCHES "\nMagic[ \t]+010b")
  string(APPEND problems "optional header is not PE32 (magic 010b)\n")
endif()

# Exported names: the "[Ordinal/Name Pointer] Table" lines, "[   0] name".
set(exports "")
if(dump MATCHES "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]*\\[[ 0-9]+\\][^\n]*\n)*)")
  # Brackets would confuse CMake's lists; strip the "[   0] " first.
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\][ \t]+" "" names "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^\n]+" exports "${names}")
endif()
list(JOIN exports ", " shown_exports)
if(NOT exports STREQUAL "winampDSPGetHeader2")
  string(APPEND problems "exports are [${shown_exports}], expected exactly [winampDSPGetHeader2]\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  string(APPEND problems "no import table found\n")
endif()
set(imported "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND imported "${name}")
  if(NOT lower IN_LIST system_dlls)
    string(APPEND problems "imports ${name}, which is not a Windows system DLL\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${DLL}:\n${problems}")
endif()
list(JOIN imported ", " shown_imports)
message(STATUS "${DLL}: PE32 i386 DLL, exports [${shown_exports}], imports [${shown_imports}]")
