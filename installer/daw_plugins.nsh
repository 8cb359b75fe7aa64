; The DAW plug-ins beside the Winamp one: Sonivex.clap into
; %COMMONPROGRAMFILES%\CLAP and the Sonivex.vst3 bundle into
; %COMMONPROGRAMFILES%\VST3, where hosts look for them (on 64-bit Windows the
; 64-bit files into the 64-bit Common Files, the 32-bit ones into the 32-bit
; Common Files). Offered unticked on the finish page, and by /DAW in a
; silent run: the Winamp install does not change unless asked.
;
; Defined by installer/CMakeLists.txt when the builds have them:
;   SONIVEX_CLAP_X86, SONIVEX_CLAP_X64    the two Sonivex.clap files
;   SONIVEX_VST3_X86, SONIVEX_VST3_X64    the two Sonivex.vst3 bundle folders
;
; The install is the current user's (no elevation), and Common Files is
; usually writable by administrators only: a folder Setup cannot write to is
; said so, with what to do, and the Winamp plug-in stays installed.

!include x64.nsh

Var DawFailed

!macro SONIVEX_DAW_WRITABLE FOLDER RESULT
  ClearErrors
  CreateDirectory "${FOLDER}"
  FileOpen ${RESULT} "${FOLDER}\sonivex-setup.probe" w
  ${If} ${Errors}
    StrCpy ${RESULT} 0
  ${Else}
    FileClose ${RESULT}
    Delete "${FOLDER}\sonivex-setup.probe"
    StrCpy ${RESULT} 1
  ${EndIf}
!macroend

!macro SONIVEX_DAW_CLAP FOLDER SOURCE
  !insertmacro SONIVEX_DAW_WRITABLE "${FOLDER}" $R0
  ${If} $R0 = 1
    SetOutPath "${FOLDER}"
    File "/oname=Sonivex.clap" "${SOURCE}"
    DetailPrint "CLAP plug-in: ${FOLDER}\Sonivex.clap"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Clap$R9" "${FOLDER}\Sonivex.clap"
  ${Else}
    StrCpy $DawFailed "$DawFailed${FOLDER}$\r$\n"
  ${EndIf}
!macroend

!macro SONIVEX_DAW_VST3 FOLDER SOURCE
  !insertmacro SONIVEX_DAW_WRITABLE "${FOLDER}" $R0
  ${If} $R0 = 1
    SetOutPath "${FOLDER}\Sonivex.vst3"
    File /r "${SOURCE}\*.*"
    DetailPrint "VST3 plug-in: ${FOLDER}\Sonivex.vst3"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Vst3$R9" "${FOLDER}\Sonivex.vst3"
  ${Else}
    StrCpy $DawFailed "$DawFailed${FOLDER}$\r$\n"
  ${EndIf}
!macroend

Function InstallDawPlugins
  StrCpy $DawFailed ""
  ${If} ${RunningX64}
    StrCpy $R9 "64"
    !ifdef SONIVEX_CLAP_X64
      !insertmacro SONIVEX_DAW_CLAP "$COMMONFILES64\CLAP" "${SONIVEX_CLAP_X64}"
    !endif
    !ifdef SONIVEX_VST3_X64
      !insertmacro SONIVEX_DAW_VST3 "$COMMONFILES64\VST3" "${SONIVEX_VST3_X64}"
    !endif
    StrCpy $R9 "32"
    !ifdef SONIVEX_CLAP_X86
      !insertmacro SONIVEX_DAW_CLAP "$COMMONFILES32\CLAP" "${SONIVEX_CLAP_X86}"
    !endif
    !ifdef SONIVEX_VST3_X86
      !insertmacro SONIVEX_DAW_VST3 "$COMMONFILES32\VST3" "${SONIVEX_VST3_X86}"
    !endif
  ${Else}
    StrCpy $R9 "32"
    !ifdef SONIVEX_CLAP_X86
      !insertmacro SONIVEX_DAW_CLAP "$COMMONFILES\CLAP" "${SONIVEX_CLAP_X86}"
    !endif
    !ifdef SONIVEX_VST3_X86
      !insertmacro SONIVEX_DAW_VST3 "$COMMONFILES\VST3" "${SONIVEX_VST3_X86}"
    !endif
  ${EndIf}
  SetOutPath "$TEMP"
  ${If} $DawFailed != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "Setup cannot write to:$\r$\n$DawFailed$\r$\nRun Setup as administrator to add the CLAP and VST3 plug-ins there. The Winamp plug-in is installed." /SD IDOK
  ${EndIf}
FunctionEnd

; Only what the install recorded, and the bundle folder only as a whole.
!macro SONIVEX_UN_DAW BITS
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "Clap${BITS}"
  ${If} $0 != ""
    Delete "$0"
    ${GetParent} "$0" $1
    RMDir "$1"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "Vst3${BITS}"
  ${If} $0 != ""
    ${GetFileName} "$0" $1
    ${If} $1 == "Sonivex.vst3"
      RMDir /r "$0"
      ${GetParent} "$0" $1
      RMDir "$1"
    ${EndIf}
  ${EndIf}
!macroend

Function un.RemoveDawPlugins
  !insertmacro SONIVEX_UN_DAW 64
  !insertmacro SONIVEX_UN_DAW 32
FunctionEnd
