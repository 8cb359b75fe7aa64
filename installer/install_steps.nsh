; The steps of sonivex.nsi's all-or-nothing file install, one file at a
; time, and small helpers.
;
; The install runs in phases over the same list of files (the DLL, the
; skins, the uninstaller):
;   check  every old file can be replaced, leftovers of an interrupted run
;          are gone;
;   stage  every new file is written beside its target as NAME.sonivex-new;
;   swap   each old file becomes NAME.sonivex-old, each new one takes its
;          name;
;   drop   the old files are deleted.
; Failure in check, stage or swap runs unswap over the whole list, which
; puts back what was there. Because check leaves no NAME.sonivex-old or
; NAME.sonivex-new behind and stage writes all the new files before swap
; starts, unswap can tell each file's state from the files alone: a
; NAME.sonivex-new is still unswapped, a NAME.sonivex-old is an old file to
; put back, and neither means the file is new to this folder.
;
; Every step works on the caller's $0 (0, or the failure's exit code) and
; $1 (the failure's message), and does nothing once $0 is not 0. $R0 and
; $R1 are scratch.

!include LogicLib.nsh
!include FileFunc.nsh

!define SONIVEX_NEW ".sonivex-new"
!define SONIVEX_OLD ".sonivex-old"
; The plug-in keeps its folder and skin paths in buffers of 260 characters
; with the terminator; Windows' file functions have the same limit.
!define SONIVEX_MAX_PATH 259

!macro SONIVEX_FAIL CODE MESSAGE
  StrCpy $0 ${CODE}
  StrCpy $1 "${MESSAGE}"
!macroend

!macro SONIVEX_TRIM_TRAILING_BACKSLASH VAR
  StrCpy $R0 ${VAR} 1 -1
  StrLen $R1 ${VAR}
  ; "C:\" keeps its backslash.
  ${If} $R0 == "\"
  ${AndIf} $R1 > 3
    StrCpy ${VAR} ${VAR} -1
  ${EndIf}
!macroend

; OUT = "" when every path an install into player folder PLAYER writes fits,
; else the message that says why not.
!macro SONIVEX_CHECK_PATH_LENGTH PLAYER OUT
  ; $R0: the longest of the paths.
  StrLen $R0 "${PLAYER}\Plugins\${INSTALL_FOLDER_NAME}\${SONIVEX_LONGEST_SKIN_NAME}${SONIVEX_NEW}"
  StrLen $R1 "${PLAYER}\Plugins\${INSTALL_FOLDER_NAME}\${UNINSTALLER}${SONIVEX_NEW}"
  ${If} $R1 > $R0
    StrCpy $R0 $R1
  ${EndIf}
  StrLen $R1 "${PLAYER}\Plugins\${INSTALL_FOLDER_NAME}\${UNINSTALLER_CORE}${SONIVEX_NEW}"
  ${If} $R1 > $R0
    StrCpy $R0 $R1
  ${EndIf}
  StrCpy ${OUT} ""
  ${If} $R0 > ${SONIVEX_MAX_PATH}
    StrCpy ${OUT} "The folder ${PLAYER} is too deep: Sonivex needs the paths of its files in ${PLAYER}\Plugins\${INSTALL_FOLDER_NAME} to stay under 260 characters. Choose a folder with a shorter path."
  ${EndIf}
!macroend

; check: FOLDER\NAME, if it is there, is neither read-only nor open in a
; way that refuses writing (as the player's loaded DLL is), and no leftover
; of an interrupted run lies beside it. The attribute is asked for itself:
; a rename would replace a read-only file regardless, and an administrator
; may open it for writing.
!macro SONIVEX_CHECK_REPLACEABLE FOLDER NAME
  ${If} $0 = 0
  ${AndIf} ${FileExists} "${FOLDER}\${NAME}"
    ${GetFileAttributes} "${FOLDER}\${NAME}" "READONLY" $R1
    ${If} $R1 = 1
      !insertmacro SONIVEX_FAIL ${EXIT_FILES_LOCKED} "${FOLDER}\${NAME} is read-only, so Setup cannot replace or remove it.$\r$\n$\r$\nClear its read-only attribute (Properties), then click Retry. Nothing has been changed."
    ${Else}
      ClearErrors
      FileOpen $R0 "${FOLDER}\${NAME}" a
      ${If} ${Errors}
        !insertmacro SONIVEX_FAIL ${EXIT_FILES_LOCKED} "${FOLDER}\${NAME} is in use, so Setup cannot replace or remove it.$\r$\n$\r$\nClose Winamp (and any other program using Sonivex), then click Retry. Nothing has been changed."
      ${Else}
        FileClose $R0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  !insertmacro SONIVEX_CLEAR_LEFTOVER "${FOLDER}\${NAME}${SONIVEX_NEW}"
  !insertmacro SONIVEX_CLEAR_LEFTOVER "${FOLDER}\${NAME}${SONIVEX_OLD}"
!macroend

!macro SONIVEX_CLEAR_LEFTOVER PATH
  ${If} $0 = 0
  ${AndIf} ${FileExists} "${PATH}"
    SetFileAttributes "${PATH}" NORMAL
    Delete "${PATH}"
    ${If} ${FileExists} "${PATH}"
      !insertmacro SONIVEX_FAIL ${EXIT_FILES_LOCKED} "Setup cannot delete ${PATH}, left over from an earlier run.$\r$\n$\r$\nClose Winamp, then click Retry. Nothing has been changed."
    ${EndIf}
  ${EndIf}
!macroend

; stage: SOURCE (a path on the build machine) as FOLDER\NAME.sonivex-new.
!macro SONIVEX_STAGE FOLDER NAME SOURCE
  ${If} $0 = 0
    ClearErrors
    File "/oname=${FOLDER}\${NAME}${SONIVEX_NEW}" "${SOURCE}"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot write into ${FOLDER}.$\r$\n$\r$\nMake sure you may write there and the disk is not full, then click Retry. Nothing has been changed."
    ${EndIf}
  ${EndIf}
!macroend

; swap: FOLDER\NAME aside as NAME.sonivex-old, NAME.sonivex-new in its place.
!macro SONIVEX_SWAP FOLDER NAME
  ${If} $0 = 0
  ${AndIf} ${FileExists} "${FOLDER}\${NAME}"
    ClearErrors
    Rename "${FOLDER}\${NAME}" "${FOLDER}\${NAME}${SONIVEX_OLD}"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FILES_LOCKED} "Setup cannot replace ${FOLDER}\${NAME}: the file is in use.$\r$\n$\r$\nClose Winamp, then click Retry. Nothing has been changed."
    ${EndIf}
  ${EndIf}
  ${If} $0 = 0
    ClearErrors
    Rename "${FOLDER}\${NAME}${SONIVEX_NEW}" "${FOLDER}\${NAME}"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot rename files in ${FOLDER}.$\r$\n$\r$\nMake sure you may write there, then click Retry. Nothing has been changed."
    ${EndIf}
  ${EndIf}
!macroend

; unswap: back to what was there before this run (see the top of the file).
!macro SONIVEX_UNSWAP FOLDER NAME
  ${If} ${FileExists} "${FOLDER}\${NAME}${SONIVEX_NEW}"
    Delete "${FOLDER}\${NAME}${SONIVEX_NEW}"
  ${ElseIf} ${FileExists} "${FOLDER}\${NAME}${SONIVEX_OLD}"
    Delete "${FOLDER}\${NAME}"
    Rename "${FOLDER}\${NAME}${SONIVEX_OLD}" "${FOLDER}\${NAME}"
  ${ElseIf} $R4 == "swap"
    Delete "${FOLDER}\${NAME}"
  ${EndIf}
!macroend

!macro SONIVEX_DROP_OLD FOLDER NAME
  ${If} ${FileExists} "${FOLDER}\${NAME}${SONIVEX_OLD}"
    Delete "${FOLDER}\${NAME}${SONIVEX_OLD}"
  ${EndIf}
!macroend

; The same steps for one skin file, for SONIVEX_FOR_EACH_SKIN.
!macro SONIVEX_CHECK_REPLACEABLE_SKIN NAME
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$InstallFolder" "${NAME}"
!macroend
!macro SONIVEX_STAGE_SKIN NAME
  !insertmacro SONIVEX_STAGE "$InstallFolder" "${NAME}" "${SONIVEX_SKINS_DIR}/${NAME}"
!macroend
!macro SONIVEX_SWAP_SKIN NAME
  !insertmacro SONIVEX_SWAP "$InstallFolder" "${NAME}"
!macroend
!macro SONIVEX_UNSWAP_SKIN NAME
  !insertmacro SONIVEX_UNSWAP "$InstallFolder" "${NAME}"
!macroend
!macro SONIVEX_DROP_OLD_SKIN NAME
  !insertmacro SONIVEX_DROP_OLD "$InstallFolder" "${NAME}"
!macroend

; Uninstaller: the skin in the install folder ($INSTDIR there) can be deleted.
!macro SONIVEX_CHECK_REMOVABLE_SKIN NAME
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$INSTDIR" "${NAME}"
!macroend
!macro SONIVEX_DELETE_SKIN NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; OUT = where NEEDLE first starts in SUBJECT (from 0), or -1; the
; comparison is case-sensitive, as NSIS's own for /D= is. Neither SUBJECT
; nor OUT may be $R0 or $R1.
!macro SONIVEX_FIND SUBJECT NEEDLE OUT
  StrLen $R0 `${NEEDLE}`
  StrCpy ${OUT} 0
  ${Do}
    StrCpy $R1 "${SUBJECT}" $R0 ${OUT}
    ${If} $R1 S== `${NEEDLE}`
      ${ExitDo}
    ${EndIf}
    ${If} $R1 == ""
      StrCpy ${OUT} -1
      ${ExitDo}
    ${EndIf}
    IntOp ${OUT} ${OUT} + 1
  ${Loop}
!macroend

; OUT = what follows /D= on the program's COMMAND line as Windows has it
; (NSIS's rule: " /D=" after the program's name, and the rest of the line
; is the folder), or "" when there is no /D=. COMMAND may not be $R0 to
; $R3, nor OUT $R0 or $R1.
!macro SONIVEX_FOLDER_GIVEN COMMAND OUT
  ; Past the program's name, quoted or not.
  StrCpy $R2 ${COMMAND} 1
  ${If} $R2 == '"'
    StrCpy $R2 ${COMMAND} "" 1
    !insertmacro SONIVEX_FIND $R2 '"' $R3
  ${Else}
    StrCpy $R2 ${COMMAND}
    !insertmacro SONIVEX_FIND $R2 " " $R3
  ${EndIf}
  StrCpy ${OUT} ""
  ${If} $R3 >= 0
    StrCpy $R2 $R2 "" $R3
    !insertmacro SONIVEX_FIND $R2 " /D=" $R3
    ${If} $R3 >= 0
      IntOp $R3 $R3 + 4
      StrCpy ${OUT} $R2 "" $R3
      ; /D= with nothing after it still names a folder, if not a usable one.
      ${If} ${OUT} == ""
        StrCpy ${OUT} " "
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; OUT = 1 when PATH lies directly in FOLDER, else 0.
!macro SONIVEX_IS_IN_FOLDER PATH FOLDER OUT
  StrCpy ${OUT} 0
  ${GetParent} "${PATH}" $R0
  ${If} ${PATH} != ""
  ${AndIf} $R0 == "${FOLDER}"
    StrCpy ${OUT} 1
  ${EndIf}
!macroend

; Deletes HKCU\KEY when it holds no value and no subkey.
!macro SONIVEX_DELETE_KEY_IF_EMPTY KEY
  ClearErrors
  EnumRegKey $R0 HKCU "${KEY}" 0
  ${If} ${Errors}
  ${OrIf} $R0 == ""
    ClearErrors
    EnumRegValue $R1 HKCU "${KEY}" 0
    ${If} ${Errors}
      DeleteRegKey HKCU "${KEY}"
    ${EndIf}
  ${EndIf}
!macroend
