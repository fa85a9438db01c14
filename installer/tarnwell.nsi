; Tarnwell's installer: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Tarnwell, a folder the user can write to, since the program keeps its
; settings and caches beside its exe. A Start-menu shortcut, an optional shortcut in the
; user's Startup folder, and an entry in Apps whose uninstaller keeps the settings unless asked
; (its check box, or /REMOVESETTINGS). Installing over an older copy replaces the program's
; files only. /S installs or uninstalls silently.
;
; scripts/package.sh builds it:
;   makensis -DVERSION=1.10 -DSTAGE=DIR -DOUTFILE=FILE -DICON=FILE installer/tarnwell.nsi
; DIR holds the files the zip holds too.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Tarnwell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnwell"
; The main window's class and its Exit command (platform/window_class.h, resources/resource_ids.h).
!define WINDOW_CLASS "KvexWOcWndPr@c0!"
!define CMD_EXIT 1001

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the older copy is, with its settings.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "The Tarnwell developers"
VIAddVersionKey "LegalCopyright" "The Tarnwell developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnwell.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Read the user guide"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Asks a running Tarnwell to exit, as its Exit command does (it saves its settings first), so
; that its exe can be replaced or removed; waits up to 10 s for it to be gone.
!macro CLOSE_PROGRAM UN
Function ${UN}closeProgram
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 = 0
    Return
  ${EndIf}
  SendMessage $0 ${WM_COMMAND} ${CMD_EXIT} 0 /TIMEOUT=5000
  ${For} $1 1 100
    Sleep 100
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 = 0
      ${ExitFor}
    ${EndIf}
  ${Next}
FunctionEnd
!macroend
!insertmacro CLOSE_PROGRAM ""
!insertmacro CLOSE_PROGRAM "un."

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  SetShellVarContext current
  Call closeProgram
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnwell.exe"
  File "${STAGE}\tarnwell-check.exe"
  File "${STAGE}\chimes.wav"
  File "${STAGE}\README.txt"
  File "${STAGE}\guide.html"
  File "${STAGE}\tls.html"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcuts start the program in its own folder, where its files are.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tarnwell.exe" "" "$INSTDIR\tarnwell.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnwell.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tarnwell developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; A shortcut in the user's Startup folder; an upgrade without it removes an older one.
Section "Start ${PRODUCT} when I sign in" SectionStartup
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\tarnwell.exe" "" "$INSTDIR\tarnwell.exe" 0
SectionEnd

Function .onInstSuccess
  ${IfNot} ${SectionIsSelected} ${SectionStartup}
    SetShellVarContext current
    Delete "$SMSTARTUP\${PRODUCT}.lnk"
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" SectionUninstallProgram
  SectionIn RO
  SetShellVarContext current
  Call un.closeProgram
  Delete "$INSTDIR\tarnwell.exe"
  Delete "$INSTDIR\tarnwell-check.exe"
  Delete "$INSTDIR\chimes.wav"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\guide.html"
  Delete "$INSTDIR\tls.html"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMSTARTUP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The folder goes only when nothing is left in it: the settings stay unless asked.
  RMDir "$INSTDIR"
SectionEnd

; The settings, the mailboxes' caches and the trace, which the program writes beside its exe.
Section /o "un.Remove my settings, mailboxes and trace" SectionUninstallSettings
  Delete "$INSTDIR\Server.TW"
  Delete "$INSTDIR\Server.TW.bad"
  Delete "$INSTDIR\Server.TW.*.new"
  Delete "$INSTDIR\uidl*.tw"
  Delete "$INSTDIR\uidl*.tw.*.new"
  Delete "$INSTDIR\newm*.tw"
  Delete "$INSTDIR\newm*.tw.*.new"
  Delete "$INSTDIR\twtrace.*"
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUninstallSettings}
  ${EndIf}
FunctionEnd
