; sonivex-setup.exe: puts dsp_soni.dll into the player's Plugins folder and
; the skins into the plug-in's own install folder beside it, tells the
; plug-in where that folder is ("InstallDir"), and registers an uninstaller.
;
; Built by installer/CMakeLists.txt, which passes
;   SONIVEX_DLL        the dsp_soni.dll to ship
;   SONIVEX_SKINS_NSH  the generated list of skin files (SONIVEX_FOR_EACH_SKIN)
;   SONIVEX_README     the text shown on the installer's first page
;   SONIVEX_UNINSTALL_LAUNCHER  the program installed as "Uninstall
;                      Sonivex.exe" (uninstall_launcher_win32.cpp)
;   SONIVEX_UNINSTALLER_CORE  the file name of the uninstaller proper,
;                      which that program runs
;   SONIVEX_OUTFILE    where sonivex-setup.exe goes
;
; $INSTDIR is the player's folder in the installer (that is what /D= names
; and what the folder page asks for) and the plug-in's install folder in the
; uninstaller (the folder the uninstaller lives in).
;
; Exit codes, for silent runs (/S) and scripts; see installer/readme.txt.

!ifndef SONIVEX_DLL | SONIVEX_SKINS_NSH | SONIVEX_README | SONIVEX_OUTFILE | SONIVEX_UNINSTALL_LAUNCHER | SONIVEX_UNINSTALLER_CORE
  !error "build this script through the project's CMake build (installer/CMakeLists.txt)"
!endif

Unicode true
ManifestDPIAware true
; The plug-in reads its settings from the current user's registry, so the
; install is the current user's too: no elevation, which would put the
; values into an administrator's registry instead.
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written never gets a dialog of NSIS's own: every
; failure goes through the checks below, which can undo what was done.
AllowSkipFiles off
SetOverwrite try

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "${SONIVEX_SKINS_NSH}"
!include "${__FILEDIR__}\install_steps.nsh"

!define PRODUCT_NAME "Sonivex 1.1 for Winamp"
!define PUBLISHER "Kestrow Systems"
!define SETTINGS_KEY "Software\Kestrow Systems\Sonivex\Winamp\1.1"
!define SETTINGS_SUBKEY "LastSettings"
!define PLAYER_KEY "Software\Winamp"
!define PLAYER_PROGRAM "winamp.exe"
!define PLUGIN_DLL "dsp_soni.dll"
!define INSTALL_FOLDER_NAME "Sonivex 1.1 for Winamp"
; What users and scripts start: it runs the uninstaller proper and waits
; for it (uninstall_launcher_win32.cpp).
!define UNINSTALLER "Uninstall Sonivex.exe"
; The uninstaller proper, which the launcher runs from a copy in the temp
; folder.
!define UNINSTALLER_CORE "${SONIVEX_UNINSTALLER_CORE}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonivex 1.1 for Winamp"

; Exit codes beyond NSIS's own 1 (cancelled) and 2 (aborted).
!define EXIT_FILES_LOCKED 3
!define EXIT_NO_PLAYER 4
!define EXIT_FOLDER_NOT_WRITABLE 5
!define EXIT_PATH_TOO_LONG 6

Name "${PRODUCT_NAME}"
OutFile "${SONIVEX_OUTFILE}"
BrandingText "${PUBLISHER}"
; No InstallDir: .onInit finds the player itself, and an $INSTDIR that is
; already set there can only have come from /D=.
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "1.1.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "1.1"
VIAddVersionKey /LANG=0 "ProductVersion" "1.1"
VIAddVersionKey /LANG=0 "LegalCopyright" "Kestrow Systems"

Var PlayerFromCommandLine
Var PlayerWarningShown
Var PluginsFolder
Var InstallFolder

!define MUI_ABORTWARNING
!define MUI_PAGE_HEADER_TEXT "Read me"
!define MUI_PAGE_HEADER_SUBTEXT "What Sonivex is and what Setup does."
!define MUI_LICENSEPAGE_TEXT_TOP "Please read this before you install ${PRODUCT_NAME}."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!insertmacro MUI_PAGE_LICENSE "${SONIVEX_README}"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the folder Winamp is installed in. Setup puts ${PLUGIN_DLL} into its Plugins folder and the skins into Plugins\${INSTALL_FOLDER_NAME}. An earlier install of Sonivex there is updated; your settings are kept."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Winamp folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the Winamp folder to add Sonivex to."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW PlayerPageShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE PlayerPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The DAW plug-ins (daw_plugins.nsh): a box on the finish page, unticked.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Also add the CLAP and VST3 plug-ins for DAWs"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION InstallDawPlugins
!define MUI_FINISHPAGE_TEXT "${PRODUCT_NAME} is installed.$\r$\n$\r$\nStart Winamp and choose Sonivex under Options, Preferences, Plug-ins, DSP/Effect."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Sonivex is removed. Tick the box below if your Sonivex settings should go too; otherwise they stay for a later install."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------- installer

!include "${SONIVEX_DAW_NSH}"

Function .onInit
  ${If} $INSTDIR == ""
    StrCpy $PlayerFromCommandLine 0
    ReadRegStr $INSTDIR HKCU "${PLAYER_KEY}" ""
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES\Winamp"
    ${EndIf}
  ${Else}
    StrCpy $PlayerFromCommandLine 1
  ${EndIf}
  !insertmacro SONIVEX_TRIM_TRAILING_BACKSLASH $INSTDIR
  ; NSIS drops a /D= whose drive does not exist, and takes it off $CMDLINE:
  ; the folder would then be looked for as if none had been given, and a
  ; silent run would install into the player's folder or fail for want of
  ; a player. The process's own command line still has it.
  ${If} $PlayerFromCommandLine == 0
  ${AndIf} ${Silent}
    System::Call 'kernel32::GetCommandLine() t .R9'
    !insertmacro SONIVEX_FOLDER_GIVEN $R9 $R8
    ${If} $R8 != ""
      SetErrorLevel ${EXIT_FOLDER_NOT_WRITABLE}
      Abort
    ${EndIf}
  ${EndIf}
  ; Nobody is there to choose another folder: a silent install goes only
  ; where the player is, or where /D= says.
  ${If} ${Silent}
  ${AndIf} $PlayerFromCommandLine == 0
  ${AndIfNot} ${FileExists} "$INSTDIR\${PLAYER_PROGRAM}"
    SetErrorLevel ${EXIT_NO_PLAYER}
    Abort
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  !insertmacro SONIVEX_CHECK_PATH_LENGTH $INSTDIR $0
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

Function PlayerPageShow
  ${If} $PlayerWarningShown != 1
  ${AndIfNot} ${FileExists} "$INSTDIR\${PLAYER_PROGRAM}"
    StrCpy $PlayerWarningShown 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "Setup did not find Winamp (there is no ${PLAYER_PROGRAM} in $INSTDIR).$\r$\n$\r$\nChoose the folder Winamp is installed in."
  ${EndIf}
FunctionEnd

Function PlayerPageLeave
  !insertmacro SONIVEX_TRIM_TRAILING_BACKSLASH $INSTDIR
  ${IfNot} ${FileExists} "$INSTDIR\${PLAYER_PROGRAM}"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "There is no ${PLAYER_PROGRAM} in $INSTDIR.$\r$\n$\r$\nInstall Sonivex into this folder anyway?" IDYES +2
    Abort
  ${EndIf}
FunctionEnd

; Puts every file in place, or none: each new file is first written beside
; its target under a temporary name; only when all of them are there and
; every old file has been found replaceable are the old files swapped out,
; and if any swap fails the old files come back. "InstallDir" is written
; while the old files can still come back, so that it never names a folder
; that the install did not finish. The steps leave the failure's exit code
; in $0 and its message in $1.
Section "Sonivex" SecSonivex
  SectionIn RO
  StrCpy $PluginsFolder "$INSTDIR\Plugins"
  StrCpy $InstallFolder "$PluginsFolder\${INSTALL_FOLDER_NAME}"

  ; Checked here as well as on the folder page, which a silent run skips.
  !insertmacro SONIVEX_CHECK_PATH_LENGTH $INSTDIR $1
  ${If} $1 != ""
    MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
    SetErrorLevel ${EXIT_PATH_TOO_LONG}
    Abort "Nothing was installed or changed."
  ${EndIf}

retry:
  StrCpy $0 0
  StrCpy $1 ""
  StrCpy $R4 "check" ; phase, for unswap
  StrCpy $R6 0 ; Plugins folder made by this run
  StrCpy $R7 0 ; install folder made by this run

  ${IfNot} ${FileExists} "$PluginsFolder\*.*"
    ClearErrors
    CreateDirectory "$PluginsFolder"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot create the folder $PluginsFolder.$\r$\n$\r$\nMake sure you may write to $INSTDIR (Winamp in Program Files may need Setup to be run as administrator), then click Retry. Nothing has been changed."
      Goto undo
    ${EndIf}
    StrCpy $R6 1
  ${EndIf}
  ${IfNot} ${FileExists} "$InstallFolder\*.*"
    ClearErrors
    CreateDirectory "$InstallFolder"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot create the folder $InstallFolder.$\r$\n$\r$\nMake sure you may write to $PluginsFolder, then click Retry. Nothing has been changed."
      Goto undo
    ${EndIf}
    StrCpy $R7 1
  ${EndIf}

  ; Old files that cannot be replaced: the player still has the DLL loaded,
  ; or a file is read-only.
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$PluginsFolder" "${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_CHECK_REPLACEABLE_SKIN
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$InstallFolder" "${UNINSTALLER}"
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$InstallFolder" "${UNINSTALLER_CORE}"
  ${If} $0 != 0
    Goto undo
  ${EndIf}

  ; Stage.
  SetOutPath "$InstallFolder"
  !insertmacro SONIVEX_STAGE "$PluginsFolder" "${PLUGIN_DLL}" "${SONIVEX_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_STAGE_SKIN
  !insertmacro SONIVEX_STAGE "$InstallFolder" "${UNINSTALLER}" "${SONIVEX_UNINSTALL_LAUNCHER}"
  ${If} $0 = 0
    ClearErrors
    WriteUninstaller "$InstallFolder\${UNINSTALLER_CORE}${SONIVEX_NEW}"
    ${If} ${Errors}
      !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot write the uninstaller into $InstallFolder.$\r$\n$\r$\nMake sure you may write there and the disk is not full, then click Retry. Nothing has been changed."
    ${EndIf}
  ${EndIf}
  ${If} $0 != 0
    Goto undo
  ${EndIf}

  ; Swap.
  StrCpy $R4 "swap"
  !insertmacro SONIVEX_SWAP "$PluginsFolder" "${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_SWAP_SKIN
  !insertmacro SONIVEX_SWAP "$InstallFolder" "${UNINSTALLER}"
  !insertmacro SONIVEX_SWAP "$InstallFolder" "${UNINSTALLER_CORE}"
  ${If} $0 != 0
    Goto undo
  ${EndIf}
  ClearErrors
  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$InstallFolder"
  ${If} ${Errors}
    !insertmacro SONIVEX_FAIL ${EXIT_FOLDER_NOT_WRITABLE} "Setup cannot write to the registry key HKEY_CURRENT_USER\${SETTINGS_KEY}. Nothing has been changed."
    Goto undo
  ${EndIf}

  ; Done: the replaced files can go.
  !insertmacro SONIVEX_DROP_OLD "$PluginsFolder" "${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_DROP_OLD_SKIN
  !insertmacro SONIVEX_DROP_OLD "$InstallFolder" "${UNINSTALLER}"
  !insertmacro SONIVEX_DROP_OLD "$InstallFolder" "${UNINSTALLER_CORE}"
  Goto installed

undo:
  !insertmacro SONIVEX_UNSWAP "$PluginsFolder" "${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_UNSWAP_SKIN
  !insertmacro SONIVEX_UNSWAP "$InstallFolder" "${UNINSTALLER}"
  !insertmacro SONIVEX_UNSWAP "$InstallFolder" "${UNINSTALLER_CORE}"
  SetOutPath "$TEMP"
  ${If} $R7 = 1
    RMDir "$InstallFolder"
  ${EndIf}
  ${If} $R6 = 1
    RMDir "$PluginsFolder"
  ${EndIf}
  DetailPrint "$1"
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$1" /SD IDCANCEL IDRETRY retry
  SetErrorLevel $0
  Abort "Nothing was installed or changed."

installed:
  DetailPrint "Installed into $InstallFolder"
  SectionGetSize ${SecSonivex} $R0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "1.1"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$InstallFolder"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$InstallFolder\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$InstallFolder\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; /DAW: the finish page's box, for a silent run.
  ${If} ${Silent}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/DAW" $R1
    ${IfNot} ${Errors}
      Call InstallDawPlugins
    ${EndIf}
  ${EndIf}
SectionEnd

; -------------------------------------------------------------- uninstaller

Section "un.Sonivex" UnSecSonivex
  SectionIn RO
  ${GetParent} "$INSTDIR" $PluginsFolder
  ${GetFileName} "$INSTDIR" $0
  ; The uninstaller deletes by name in the folder above its own: make sure
  ; that folder is one an install made.
  ${If} $0 != "${INSTALL_FOLDER_NAME}"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is not a Sonivex install folder; nothing was removed." /SD IDOK
    SetErrorLevel 2
    Abort "Nothing was removed."
  ${EndIf}

unretry:
  StrCpy $0 0
  StrCpy $1 ""
  !insertmacro SONIVEX_CHECK_REPLACEABLE "$PluginsFolder" "${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_CHECK_REMOVABLE_SKIN
  ${If} $0 != 0
    DetailPrint "$1"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$1" /SD IDCANCEL IDRETRY unretry
    SetErrorLevel $0
    Abort "Nothing was removed."
  ${EndIf}

  Delete "$PluginsFolder\${PLUGIN_DLL}"
  !insertmacro SONIVEX_FOR_EACH_SKIN SONIVEX_DELETE_SKIN
  Delete "$INSTDIR\${UNINSTALLER_CORE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; The launcher waits for this uninstaller, so its file cannot be deleted
  ; while it runs; it can be moved, into the temporary folder this copy of
  ; the uninstaller runs from, so that the install folder can go.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    Rename "$INSTDIR\${UNINSTALLER}" "$EXEDIR\${UNINSTALLER}"
  ${EndIf}
  SetOutPath "$TEMP"
  ; Not /r: skins the user put here are theirs, and the folder stays for them.
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    DetailPrint "$INSTDIR still holds files that Setup did not put there; it was left in place."
  ${EndIf}

  ; Only the values that name this install: a later install into another
  ; player folder owns them now.
  ReadRegStr $0 HKCU "${SETTINGS_KEY}" "InstallDir"
  ${If} $0 == "$INSTDIR"
    DeleteRegValue HKCU "${SETTINGS_KEY}" "InstallDir"
  ${EndIf}
  ; "LastBitmap" names a skin in the folder just removed. Kept, it would
  ; outrank the default skin of any later install and leave the panel on
  ; its built-in image; it is not one of the settings kept for the user.
  ReadRegStr $0 HKCU "${SETTINGS_KEY}" "LastBitmap"
  !insertmacro SONIVEX_IS_IN_FOLDER $0 "$INSTDIR" $1
  ${If} $1 = 1
    DeleteRegValue HKCU "${SETTINGS_KEY}" "LastBitmap"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    Call un.RemoveDawPlugins
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

Section /o "un.Your settings" UnSecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}\${SETTINGS_SUBKEY}"
  ; Everything else the panel keeps: its size, the rate option and the skin
  ; chosen last, whichever install that skin is in. "InstallDir" is the
  ; installer's and went above when it named this install.
  DeleteRegValue HKCU "${SETTINGS_KEY}" "PanelScale"
  DeleteRegValue HKCU "${SETTINGS_KEY}" "MatchRate"
  DeleteRegValue HKCU "${SETTINGS_KEY}" "LastBitmap"
SectionEnd

Section "-un.Tidy"
  ; The key and the vendor keys above it go once nothing is left in them.
  !insertmacro SONIVEX_DELETE_KEY_IF_EMPTY "${SETTINGS_KEY}"
  !insertmacro SONIVEX_DELETE_KEY_IF_EMPTY "Software\Kestrow Systems\Sonivex\Winamp"
  !insertmacro SONIVEX_DELETE_KEY_IF_EMPTY "Software\Kestrow Systems\Sonivex"
  !insertmacro SONIVEX_DELETE_KEY_IF_EMPTY "Software\Kestrow Systems"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSonivex} "${PLUGIN_DLL}, the skins and the folder ${INSTALL_FOLDER_NAME}."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "The slider values, the preset, the panel's position and size, the rate option and the skin chosen last. Left unticked, they stay for a later install."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ; /REMOVESETTINGS: the settings go too (the tick box of the components
  ; page; the way to ask for it in a silent uninstall).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd
