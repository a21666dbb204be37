; Ambrix Setup: the dispatcher and the interceptor with what ships beside
; them, their COM registration, the handler-list entry that joins the two, a
; log folder that every user's Explorer can write, and an uninstaller listed
; among the installed programs. "Ambrix-Setup.exe /S" installs silently;
; the entry's QuietUninstallString removes it silently and returns when it is
; done (README, "Installing for many computers"). Command-line switches:
;   /S                 silent
;   /D=<folder>        the installation folder (last, unquoted)
;   /ALLOWDOWNGRADE    install over a newer installed version
;   /RESTARTEXPLORER   restart Explorer at the end of a silent installation
;   /LOG=<file>        Setup's log (default %TEMP%\Ambrix-Setup.log; the
;                      uninstaller's is %TEMP%\Ambrix-Uninstall.log)
;   /<SETTING>=<value> a setting written into the installed ambrix.ini
;                      (/INTERCEPT=13, /DONOTSHOW=on ...: every key of the
;                      file, in any case; quoted whole when the value holds
;                      a space); a value that may not be written stops Setup
;                      before it changes anything
; One Setup or uninstaller runs at a time (the mutex SETUP_MUTEX). Every exit
; code is listed in the README ("Installing for many computers").
;
; Built by installer/CMakeLists.txt with:
;   OUTFILE          the setup program to write
;   AMBRIX_DIR       the interceptor's build folder, with Ambrix.dll (which
;                    carries both its type libraries)
;   SWITCHYARD_DLL   the dispatcher
;   SETTINGS_INI     the shipped ambrix.ini
;   TRANSLATIONS_NSH the generated list of language files
;   VERSION          the product's version, a.b.c (the project's VERSION)
;   WEBSITE          the product's website
;   HANDLER_CLSID    the interceptor's class, {...} (cmake/Identities.cmake)
;   SHELLOP_EXE      the stand-in of the shell (tools/shellop), 32-bit
;   SETTINGS_EXE     the settings window (tools/settings), 32-bit
;   RIGHTS_EXE       ambrix-rights.exe (installer/rights), which sets the rights
;                    of the installation folder and the log folders
;   KEEPSETTINGS_DLL installer/keepsettings, whose SetupCheckSettings and
;                    SetupApplySettings check and write the settings given
; and, for the installer of both widths (the one the build makes unless told
; AMBRIX_INSTALLER_X86_ONLY):
;   AMBRIX_DLL64     the 64-bit interceptor, installed as Ambrix64.dll
;   SWITCHYARD_DLL64 the 64-bit dispatcher, installed as Switchyard64.dll
;   SHELLOP_EXE64    the 64-bit stand-in of the shell, installed as shellop64.exe
;   SETTINGS_EXE64   the 64-bit settings window, installed in place of the
;                    32-bit one on 64-bit Windows
; and, for a signed build:
;   SIGN             the command that signs the file it is given, in place
;                    (cmake/Ship.cmake); the files packed are signed already
;
; One folder holds both pairs: on 64-bit Windows the 64-bit pair, which
; 64-bit programs such as Explorer load, beside the 32-bit pair, which 32-bit
; programs load. Each interceptor reads the ambrix.ini and the Translations
; folder beside it, so both share them and write the one log. The folder stays
; under the 32-bit Program Files, where an installation of the 32-bit pair
; alone was: an upgrade to both widths happens in place. Windows on ARM64
; loads neither pair into its Explorer: Setup refuses it.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Ambrix"
; HKEY_CLASSES_ROOT for every user is HKLM\Software\Classes; writing there
; directly keeps a per-user class key of the installing user out of the way.
!define HANDLER_LIST "Software\Classes\Switchyard.Factory\SwitchyardHandlers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define EVENT_SOURCE "SYSTEM\CurrentControlSet\Services\EventLog\Application\${PRODUCT}"
!define LOG_NAME "activity"
; The Windows Installer packages' upgrade code (installer/ambrix.wxs).
!define MSI_UPGRADE_CODE "{8C1D5A53-2E07-4B7B-9C0A-6A3F1E2D4B90}"
; Held by Setup and by the uninstaller for as long as each runs. Global\, so
; that a run in another session (a management tool's, as the system account)
; is seen too.
!define SETUP_MUTEX "Global\Ambrix-Setup"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The uninstaller is signed before it is packed into Setup (the one that Setup
; writes is that file), and Setup once makensis has written it.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
  !finalize '"${SIGN}" "%1"'
!endif
InstallDir "$PROGRAMFILES\${PRODUCT}"
; An upgrade goes where the previous installation is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

; The version resource takes four numbers.
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" ""

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include "${TRANSLATIONS_NSH}"

Var DataFolder
Var LogFolder
Var Widths ; the widths of the programs guarded: "64-bit and 32-bit" or "32-bit"
Var SetupLog ; the handle of the run's log, "" when it could not be opened

!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
; No path in the text: a long folder chosen with /D= would not fit.
!define MUI_FINISHPAGE_TEXT "Explorer loads the copy hook when it starts: restart Explorer (or log off and on again) to have folder operations guarded.$\r$\n$\r$\nGuards $Widths programs.$\r$\n$\r$\nAmbrix Settings, in the Start menu's Ambrix folder, changes what is guarded; the activity log is there too."
; The offer to restart Explorer; a silent installation shows no page and
; restarts it only when told /RESTARTEXPLORER.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Restart Explorer now (its open windows close)"
!define MUI_FINISHPAGE_RUN_FUNCTION RestartExplorer
; The offer to open the settings window, not made to a silent installation.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open Ambrix Settings"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenSettings
; A cancelled run says so in its log.
!define MUI_CUSTOMFUNCTION_ABORT LogCancelled
!define MUI_CUSTOMFUNCTION_UNABORT un.LogCancelled
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The page's text takes the lines it needs, the box goes below it.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FitFinishPage
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The run's log: what Setup (or the uninstaller) did and why it stopped, for
; a silent run above all, whose messages nobody sees. UTF-16 with a byte order
; mark, CR LF. One line into the log:
!macro LogLine TEXT
  ${If} $SetupLog != ""
    FileWriteUTF16LE $SetupLog `${TEXT}$\r$\n`
  ${EndIf}
!macroend
; ... and into the details list as well:
!macro Log TEXT
  DetailPrint `${TEXT}`
  !insertmacro LogLine `${TEXT}`
!macroend
; ... or as the reason why the section stops (Abort shows it in the list).
!macro Fail TEXT
  !insertmacro LogLine `${TEXT}`
  Abort `${TEXT}`
!macroend

; Stops the run before it changed anything: the reason into the log and,
; unless silent, into a message box; the exit code says which reason.
!macro Refuse CODE MESSAGE
  !insertmacro Log `Stopped: ${MESSAGE}`
  !insertmacro Log "Exit code ${CODE}"
  MessageBox MB_ICONSTOP `${MESSAGE}` /SD IDOK
  SetErrorLevel ${CODE}
  Quit
!macroend

; Opens the log named by /LOG=, or NAME in the temporary folder. FRESH 1
; starts it anew; FRESH 0, for a run that another one excludes, appends to
; what that one writes (both handles append only, so neither overwrites the
; other's lines). Setup may run as the system account, whose temporary
; folder every user can add files to, so nothing is written through what a
; user planted at the name: a fresh log deletes the name first (a link goes,
; not what it leads to; a second name of a file goes, not the file) and
; makes a new file, never following a link; what is not a plain file with
; one name when opened (a folder, a link, a hard link planted in between)
; gets no log. A log that cannot be opened does not stop the run.
!macro OpenLog NAME WHAT FRESH
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $R1
  ${If} ${Errors}
  ${OrIf} $R1 == ""
    StrCpy $R1 "$TEMP\${NAME}"
  ${EndIf}
  StrCpy $R2 4 ; OPEN_ALWAYS
  !if ${FRESH} == 1
    Delete $R1
    StrCpy $R2 1 ; CREATE_NEW
  !endif
  ; FILE_APPEND_DATA | SYNCHRONIZE; FILE_SHARE_READ | _WRITE | _DELETE;
  ; FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL
  System::Call 'kernel32::CreateFileW(w R1, i 0x100004, i 7, p 0, i R2, i 0x200080, p 0) p .R3'
  StrCpy $SetupLog ""
  ${If} $R3 != -1
    ; BY_HANDLE_FILE_INFORMATION: attributes, three times, the volume, the
    ; size (high, low), the number of names, the file index.
    System::Alloc 52
    Pop $R4
    System::Call 'kernel32::GetFileInformationByHandle(p R3, p R4) i .R5'
    System::Call '*$R4(i .R6, i, i, i, i, i, i, i, i .R7, i .R8, i .R9)'
    System::Free $R4
    IntOp $R6 $R6 & 0x410 ; FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY
    ${If} $R5 != 0
    ${AndIf} $R6 == 0
    ${AndIf} $R9 == 1
      StrCpy $SetupLog $R3
      ${If} $R7 == 0
      ${AndIf} $R8 == 0
        FileWriteWord $SetupLog 0xFEFF
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p R3)'
    ${EndIf}
  ${EndIf}
  ${GetTime} "" "L" $R4 $R5 $R6 $R7 $R8 $R9 $R0
  !insertmacro Log "${PRODUCT} ${VERSION} ${WHAT}: started $R6-$R5-$R4 $R8:$R9:$R0 as $CMDLINE"
!macroend

; One Setup or uninstaller at a time: a second one would find the files,
; the registry and the entry among the installed programs half written. The
; mutex stays held until the process ends. A mutex that cannot be made (one
; of that name made by someone this run may not open) counts as held.
!macro ExcludeOtherRuns LOG_NAME WHAT
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $0 == 0
  ${OrIf} $1 == 183 ; ERROR_ALREADY_EXISTS
    !insertmacro OpenLog "${LOG_NAME}" "${WHAT}" 0
    !insertmacro Refuse 1618 "Another ${PRODUCT} Setup or uninstaller is running (error $1 on the mutex ${SETUP_MUTEX}). Nothing was changed: run this one again once the other one has finished." ; ERROR_INSTALL_ALREADY_RUNNING
  ${EndIf}
  !insertmacro OpenLog "${LOG_NAME}" "${WHAT}" 1
!macroend

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    !insertmacro Refuse 740 "${PRODUCT} Setup must be run by an administrator." ; ERROR_ELEVATION_REQUIRED
  ${EndIf}
!macroend

; The 32-bit Setup sees RunningX64 on ARM64 Windows too (it runs emulated
; there), so ARM64 is asked first.
!macro ChooseWidths
  ${If} ${IsNativeARM64}
    !insertmacro Refuse 1633 "${PRODUCT} cannot guard Windows on ARM64 processors: neither its 32-bit nor its 64-bit DLLs load into the ARM64 Explorer. Nothing was installed." ; ERROR_INSTALL_PLATFORM_UNSUPPORTED
  ${EndIf}
  StrCpy $Widths "32-bit"
  !ifdef SWITCHYARD_DLL64
    ${If} ${RunningX64}
      StrCpy $Widths "64-bit and 32-bit"
    ${EndIf}
  !endif
!macroend

; The product's version in a listed version: its first three fields, the
; ones Windows Installer compares too. The entry's DisplayVersion is the
; product's version a.b.c (from 1.0.14 on); earlier Setups listed the
; interceptor's file version, 1.0.0.14 (whose first three fields 1.0.0 come
; before every product version), and the earliest ones its a.b.d form 1.0.14
; (which reads as this release, the same files). A fourth field is dropped.
!macro ProductVersionOf VAR
  ${WordFind} "${VAR}" "." "#" $R9
  ${DoWhile} $R9 > 3
    ${WordFind} "${VAR}" "." "-1{" ${VAR}
    IntOp $R9 $R9 - 1
  ${Loop}
!macroend

; An installation over a newer version is refused unless /ALLOWDOWNGRADE
; says otherwise.
!macro RefuseDowngrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    StrCpy $4 $0
    !insertmacro ProductVersionOf $4
    ${VersionCompare} "$4" "${VERSION}" $1
    ${If} $1 == 1
      ${GetParameters} $2
      ClearErrors
      ${GetOptions} $2 "/ALLOWDOWNGRADE" $3
      ${If} ${Errors}
        !insertmacro Refuse 1638 "${PRODUCT} $0 is installed, which is newer than this ${PRODUCT} ${VERSION}. Nothing was changed.$\r$\n$\r$\nTo install the older version all the same, run Setup with /ALLOWDOWNGRADE." ; ERROR_PRODUCT_VERSION
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; The MSI package has its own records and its own entry among the installed
; programs: one installation at a time. The exit code is the one the package
; gives for the reverse (its launch condition refusing Setup's installation),
; ERROR_INSTALL_FAILURE, so that a newer version installed (1638) is told
; apart.
!macro RefuseMsiInstallation
  System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .r1) i .r0'
  ${If} $0 == 0
    !insertmacro Refuse 1603 "${PRODUCT} is installed by its Windows Installer package (product $1). Uninstall it first (Settings, Apps), then run Setup. Nothing was changed." ; ERROR_INSTALL_FAILURE
  ${EndIf}
!macroend

; The settings given on the command line (/INTERCEPT=13 ...) are checked by
; the code that writes them, in installer/keepsettings, the packages' too. It
; reads Setup's command line as a string handed to it, never through the
; command line of another process, so no value can change what is run.
!macro GivenSettings FUNCTION
  InitPluginsDir
  ${IfNot} ${FileExists} "$PLUGINSDIR\keepsettings.dll"
    File "/oname=$PLUGINSDIR\keepsettings.dll" "${KEEPSETTINGS_DLL}"
  ${EndIf}
  StrCpy $R0 $CMDLINE
  StrCpy $R1 "$INSTDIR\ambrix.ini"
  !if ${FUNCTION} == SetupCheckSettings
    System::Call '$PLUGINSDIR\keepsettings.dll::SetupCheckSettings(w R0, w .R2, i ${NSIS_MAX_STRLEN}) i .R3 ?u'
  !else
    System::Call '$PLUGINSDIR\keepsettings.dll::SetupApplySettings(w R0, w R1, w .R2, i ${NSIS_MAX_STRLEN}) i .R3 ?u'
  !endif
!macroend

; Before anything is installed: a value that may not be written stops Setup.
!macro CheckGivenSettings
  !insertmacro GivenSettings SetupCheckSettings
  ${If} $R3 == 1
    !insertmacro Refuse 1639 "$R2" ; ERROR_INVALID_COMMAND_LINE
  ${ElseIf} $R3 != 0
    !insertmacro Refuse 1639 "Setup could not check the settings given on its command line ($R3). Nothing was installed or changed." ; ERROR_INVALID_COMMAND_LINE
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  !insertmacro ExcludeOtherRuns "Ambrix-Setup.log" "Setup"
  !insertmacro ChooseWidths
  !insertmacro RequireAdmin
  !insertmacro RefuseMsiInstallation
  !insertmacro RefuseDowngrade
  !insertmacro CheckGivenSettings
FunctionEnd

; Explorer loads copy hooks when it starts. The Restart Manager closes it and
; starts it again as the user it ran as (Setup runs elevated: an Explorer
; started from here would be elevated too).
Function RestartExplorer
  System::Call 'rstrtmgr::RmStartSession(*i .r1, i 0, w .r2) i .r0'
  ${If} $0 != 0
    !insertmacro Log "Restarting Explorer failed (RmStartSession: $0)"
    Return
  ${EndIf}
  System::Call '*(&w260 "$WINDIR\explorer.exe") p .r3'
  System::Call '*(p r3) p .r4'
  System::Call 'rstrtmgr::RmRegisterResources(i r1, i 1, p r4, i 0, p 0, i 0, p 0) i .r0'
  ${If} $0 == 0
    System::Call 'rstrtmgr::RmShutdown(i r1, i 1, p 0) i .r0' ; RmForceShutdown
    ${If} $0 == 0
      System::Call 'rstrtmgr::RmRestart(i r1, i 0, p 0) i .r0'
    ${EndIf}
  ${EndIf}
  ${If} $0 != 0
    !insertmacro Log "Restarting Explorer failed (Restart Manager: $0)"
  ${Else}
    !insertmacro Log "Restarted Explorer"
  ${EndIf}
  System::Call 'rstrtmgr::RmEndSession(i r1)'
  System::Free $4
  System::Free $3
FunctionEnd

; The settings window runs as the signed-in user, not elevated as Setup is:
; Explorer is asked to start it (explorer.exe with a program's path hands it
; to the running Explorer, which starts it as the user it runs as). Saving
; asks for elevation itself.
Function OpenSettings
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\AmbrixSettings.exe"'
  !insertmacro Log "Opened Ambrix Settings"
FunctionEnd

Function .onInstSuccess
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/RESTARTEXPLORER" $1
    ${IfNot} ${Errors}
      Call RestartExplorer
    ${EndIf}
  ${EndIf}
  !insertmacro Log "Finished: ${PRODUCT} ${VERSION} is installed in $INSTDIR."
  !insertmacro Log "Exit code 0"
FunctionEnd

; An Abort in the section (its reason is logged before it): NSIS exits with 2.
Function .onInstFailed
  !insertmacro Log "Stopped: the installation failed (the reason above)."
  !insertmacro Log "Exit code 2"
FunctionEnd

; The Cancel button: NSIS exits with 1.
!macro LogCancelled
  !insertmacro Log "Stopped: cancelled by the user."
  !insertmacro Log "Exit code 1"
!macroend
Function LogCancelled
  !insertmacro LogCancelled
FunctionEnd
Function un.LogCancelled
  !insertmacro LogCancelled
FunctionEnd

; The finish page's text, as MUI makes it, has room for five lines and the
; restart box right below: longer text would hide behind the box. The text
; gets the height it needs in its own font and width, and the two boxes keep
; their distances below it. A restart that Windows needs (a DLL that Explorer
; held) brings MUI's own page of restart choices instead.
Function FitFinishPage
  ${IfThen} ${RebootFlag} ${|} Return ${|}
  System::Call '*(i 0, i 0, i 0, i 0) p .r2'
  System::Call 'user32::GetClientRect(p $mui.FinishPage.Text, p r2)'
  System::Call '*$2(i, i, i .r5)' ; the width, which stays
  ${NSD_GetText} $mui.FinishPage.Text $3
  System::Call 'user32::GetDC(p $mui.FinishPage.Text) p .r0'
  SendMessage $mui.FinishPage.Text ${WM_GETFONT} 0 0 $1
  System::Call 'gdi32::SelectObject(p r0, p r1) p .r1'
  ; DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK, as a static control draws
  System::Call 'user32::DrawTextW(p r0, w r3, i -1, p r2, i 0x450)'
  System::Call 'gdi32::SelectObject(p r0, p r1)'
  System::Call 'user32::ReleaseDC(p $mui.FinishPage.Text, p r0)'
  System::Call '*$2(i, i, i, i .r6)' ; the height needed
  ; Where the text and the box are on the page.
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Text, p r2)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r2, i 2)'
  System::Call '*$2(i, i .r7, i, i .r8)' ; top, bottom
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Run, p r2)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r2, i 2)'
  System::Call '*$2(i .r9, i .R0)' ; left, top
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.ShowReadme, p r2)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r2, i 2)'
  System::Call '*$2(i .R2, i .R3)' ; left, top of the second box
  System::Free $2
  IntOp $R3 $R3 - $R0 ; its distance below the first
  IntOp $R1 $R0 - $8 ; the distance between the text and the first box
  ; SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i r5, i r6, i 0x16)'
  IntOp $R0 $7 + $6
  IntOp $R0 $R0 + $R1
  ; SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i r9, i R0, i 0, i 0, i 0x15)'
  IntOp $R0 $R0 + $R3
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.ShowReadme, p 0, i R2, i R0, i 0, i 0, i 0x15)'
FunctionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro ExcludeOtherRuns "Ambrix-Uninstall.log" "uninstaller"
  !insertmacro RequireAdmin
FunctionEnd

Function un.onUninstSuccess
  !insertmacro Log "Finished: ${PRODUCT} is removed from $INSTDIR."
  !insertmacro Log "Exit code 0"
FunctionEnd

Function un.onUninstFailed
  !insertmacro Log "Stopped: the removal failed (the reason above)."
  !insertmacro Log "Exit code 2"
FunctionEnd

; A DLL that Explorer has loaded (or a program that runs) cannot be
; overwritten, but it can be renamed: the old one moves aside and goes at the
; next restart.
!macro InstallDll NAME SOURCE
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    Delete "$INSTDIR\${NAME}.old"
    Rename "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
    Delete /REBOOTOK "$INSTDIR\${NAME}.old"
  ${EndIf}
  File "/oname=${NAME}" "${SOURCE}"
  !insertmacro Log "Installed ${NAME}"
!macroend

; Setup is a 32-bit program: its $SYSDIR is SysWOW64 on 64-bit Windows, whose
; regsvr32 registers in the 32-bit registry view. Sysnative is the native
; System32 as a 32-bit program names it: its regsvr32 is the 64-bit one.
!define REGSVR32 "$SYSDIR\regsvr32.exe"
!define REGSVR32_64 "$WINDIR\Sysnative\regsvr32.exe"

!macro Register NAME REGSVR
  ExecWait '"${REGSVR}" /s "$INSTDIR\${NAME}"' $0
  ${If} $0 != 0
    !insertmacro Fail "Registering ${NAME} failed (regsvr32 exit code $0)."
  ${EndIf}
  !insertmacro Log "Registered ${NAME}"
!macroend

!macro Unregister NAME REGSVR
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ExecWait '"${REGSVR}" /u /s "$INSTDIR\${NAME}"' $0
    ${If} $0 != 0
      !insertmacro Log "Unregistering ${NAME} failed (regsvr32 exit code $0)"
    ${Else}
      !insertmacro Log "Unregistered ${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; The rights of the installation folder and of the log folders are set by
; ambrix-rights.exe (installer/rights), on handles it opened itself without
; following a link and checked (a folder, no link or junction, its final path
; the one named), so that nothing swapped in before or meanwhile redirects
; them (README, "Rights of the installation folder"). A folder that is a link,
; or rights that could not be set, stop the installation. Each change it made
; and the reason it stopped go to the details, line by line (a string on the
; stack would cut a long output, and the reason comes last).
!macro Rights ARGS
  nsExec::ExecToLog '"$PLUGINSDIR\ambrix-rights.exe" ${ARGS}'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP "Setting the rights of the folders failed (ambrix-rights exit code $0); the details say why. A folder that is a link or junction, or holds one, is refused: remove it and run ${PRODUCT} Setup again." /SD IDOK
    !insertmacro Fail "Setting the rights of the folders failed (ambrix-rights exit code $0)."
  ${EndIf}
!macroend

; The settings file has no variables, so the log folder's absolute path is
; written into it: the shipped file is copied line by line with its logfile
; line replaced (ANSI in, ANSI out, CR LF kept).
Function WriteSettings
  FileOpen $0 "$PLUGINSDIR\ambrix.ini" r
  FileOpen $1 "$INSTDIR\ambrix.ini" w
  StrCpy $3 0  ; logfile written
  StrCpy $5 "$\n"  ; end of the last line read
  ${Do}
    ClearErrors
    FileRead $0 $2
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    StrCpy $4 $2 8
    ${If} $4 == "logfile="
      FileWrite $1 "logfile=$LogFolder\${LOG_NAME}$\r$\n"
      StrCpy $3 1
    ${Else}
      FileWrite $1 $2
    ${EndIf}
    StrCpy $5 $2 1 -1
  ${Loop}
  ${If} $3 == 0
    ${If} $5 != "$\n"
      FileWrite $1 "$\r$\n"
    ${EndIf}
    FileWrite $1 "logfile=$LogFolder\${LOG_NAME}$\r$\n"
  ${EndIf}
  FileClose $0
  FileClose $1
FunctionEnd

; The interceptor in the handler list, in the current registry view. The
; entry is a bare key; NSIS has no command that creates one, so a value is
; written and taken away again.
!macro AddHandler
  WriteRegStr HKLM "${HANDLER_LIST}\${HANDLER_CLSID}" "${PRODUCT}" ""
  DeleteRegValue HKLM "${HANDLER_LIST}\${HANDLER_CLSID}" "${PRODUCT}"
  !insertmacro Log "Listed the interceptor in the handler list"
!macroend

; The handler-list entry, and the list and its Switchyard.Factory key once
; empty, in the current registry view.
!macro RemoveHandler
  DeleteRegKey HKLM "${HANDLER_LIST}\${HANDLER_CLSID}"
  DeleteRegKey /ifempty HKLM "${HANDLER_LIST}"
!macroend

Section "${PRODUCT}"
  ; The interceptor runs in every user's Explorer, and standard users cannot
  ; write into Program Files: a log it cannot open costs each allowed
  ; operation eleven attempts. So the log lives under ProgramData, with rights
  ; that let every user create the log, append to it and rotate it, and let
  ; nobody redirect it (README, "Activity log"). ProgramData lets every user
  ; create files and folders in each of its subfolders and own them, so both
  ; folders stop inheriting from it. What a user made there before Setup ran
  ; is taken over (owner and entries replaced), and whatever stands at the
  ; log's names and is not a plain file is moved aside, so that the log can
  ; start. A log folder that is a link stops the installation before anything
  ; is installed.
  StrCpy $DataFolder "$APPDATA\${PRODUCT}"
  StrCpy $LogFolder "$DataFolder\Logs"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\ambrix-rights.exe" "${RIGHTS_EXE}"
  !insertmacro Rights 'logs "$DataFolder" ${LOG_NAME}'
  !insertmacro Log "Set the rights of $DataFolder and $LogFolder"
  ; Every user's Explorer loads the DLLs: the installation folder, wherever it
  ; is (/D=), gets rights of its own before the files are copied, so that
  ; they are created under them and not under the rights of its parent (a
  ; folder under a drive's root lets every user change what is in it).
  !insertmacro Rights 'prepare "$INSTDIR"'

  !insertmacro Log "Installing into $INSTDIR, for $Widths programs; the log folder $LogFolder"
  SetOutPath "$INSTDIR"
  !insertmacro InstallDll "Switchyard.dll" "${SWITCHYARD_DLL}"
  !insertmacro InstallDll "Ambrix.dll" "${AMBRIX_DIR}/Ambrix.dll"
  !ifdef SWITCHYARD_DLL64
    ${If} ${RunningX64}
      !insertmacro InstallDll "Switchyard64.dll" "${SWITCHYARD_DLL64}"
      !insertmacro InstallDll "Ambrix64.dll" "${AMBRIX_DLL64}"
    ${EndIf}
  !endif
  ; Earlier versions shipped the shell-interfaces type library beside the DLL;
  ; it is inside Ambrix.dll now, and its registration moves there below.
  Delete "$INSTDIR\ShellCopyHook.tlb"
  SetOutPath "$INSTDIR\Translations"
  !insertmacro InstallTranslations
  !insertmacro Log "Installed the language files into $INSTDIR\Translations"
  SetOutPath "$INSTDIR"

  ; The stand-in of the shell, for administrators to see what the installed
  ; hooks answer: each width's, as each width's programs ask their own pair.
  File "/oname=shellop.exe" "${SHELLOP_EXE}"
  !ifdef SHELLOP_EXE64
    ${If} ${RunningX64}
      File "/oname=shellop64.exe" "${SHELLOP_EXE64}"
    ${EndIf}
  !endif

  ; The settings window of the machine's width: 64-bit Windows gets the
  ; 64-bit one.
  !ifdef SETTINGS_EXE64
    ${If} ${RunningX64}
      !insertmacro InstallDll "AmbrixSettings.exe" "${SETTINGS_EXE64}"
    ${Else}
      !insertmacro InstallDll "AmbrixSettings.exe" "${SETTINGS_EXE}"
    ${EndIf}
  !else
    !insertmacro InstallDll "AmbrixSettings.exe" "${SETTINGS_EXE}"
  !endif
  ; The uninstaller comes first, so that an installation that fails further
  ; on can still be removed.
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "Guards $Widths programs"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  ; Uninstall.exe on its own starts a copy of itself in the temporary folder
  ; and returns at once. _?= (last, unquoted) runs it where it is instead, so
  ; that it returns when the removal is done; a running program cannot delete
  ; its own file, so cmd takes it and the emptied folder away afterwards. The
  ; exit code is the uninstaller's, or rmdir's when the folder still holds
  ; files that are not ours (README, "Installing for many computers").
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$SYSDIR\cmd.exe" /d /c ""$INSTDIR\Uninstall.exe" /S _?=$INSTDIR && del "$INSTDIR\Uninstall.exe" && rmdir "$INSTDIR""'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Uninstall.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${WEBSITE}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  !insertmacro Log "Wrote $INSTDIR\Uninstall.exe and the entry among the installed programs"

  ; An upgrade keeps the user's settings.
  ${IfNot} ${FileExists} "$INSTDIR\ambrix.ini"
    InitPluginsDir
    File "/oname=$PLUGINSDIR\ambrix.ini" "${SETTINGS_INI}"
    Call WriteSettings
    !insertmacro Log "Wrote $INSTDIR\ambrix.ini (logfile=$LogFolder\${LOG_NAME})"
  ${Else}
    !insertmacro Log "Kept $INSTDIR\ambrix.ini"
  ${EndIf}
  ; The settings given on the command line, into the file just written or
  ; kept: only their values change.
  !insertmacro GivenSettings SetupApplySettings
  ${If} $R3 != 0
    !insertmacro Fail "Writing the settings given into $INSTDIR\ambrix.ini failed: $R2."
  ${ElseIf} $R2 != ""
    !insertmacro Log "Set $R2 in $INSTDIR\ambrix.ini"
  ${EndIf}
  ; Everything in the installation folder (the files, Translations, what an
  ; earlier installation left) gets what the folder passes on and no other
  ; rights, before the DLLs are registered.
  !insertmacro Rights 'install "$INSTDIR"'
  !insertmacro Log "Set the rights of $INSTDIR and what it holds"

  ; The dispatcher's registration makes its Switchyard.Factory key, under
  ; which the handler list lies.
  !insertmacro Register "Switchyard.dll" "${REGSVR32}"
  !insertmacro Register "Ambrix.dll" "${REGSVR32}"
  !insertmacro AddHandler
  !ifdef SWITCHYARD_DLL64
    ${If} ${RunningX64}
      !insertmacro Register "Switchyard64.dll" "${REGSVR32_64}"
      !insertmacro Register "Ambrix64.dll" "${REGSVR32_64}"
      ; Windows shares the ProgID keys between the views; the handler list
      ; is written into the 64-bit one as well all the same.
      SetRegView 64
      !insertmacro AddHandler
      SetRegView default
    ${EndIf}
  !endif

  ; The source of the events (eventlog): the message table is in the DLL of
  ; the machine's width, which the event viewer reads as data.
  StrCpy $0 "$INSTDIR\Ambrix.dll"
  !ifdef AMBRIX_DLL64
    ${If} ${RunningX64}
      StrCpy $0 "$INSTDIR\Ambrix64.dll"
    ${EndIf}
  !endif
  WriteRegExpandStr HKLM "${EVENT_SOURCE}" "EventMessageFile" "$0"
  WriteRegDWORD HKLM "${EVENT_SOURCE}" "TypesSupported" 7
  !insertmacro Log "Registered the event source ${PRODUCT} ($0)"

  ; The Start menu folder of every user (SetShellVarContext all), once the
  ; installation works: the settings window, and the log folder, which
  ; Setup has made above. The working folder of both is the installation
  ; folder ($OUTDIR).
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Ambrix Settings.lnk" "$INSTDIR\AmbrixSettings.exe" "" "" "" SW_SHOWNORMAL "" \
    "What Ambrix guards, and what is in effect"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Ambrix activity log.lnk" "$LogFolder" "" "" "" SW_SHOWNORMAL "" \
    "The folder of the activity log"
  !insertmacro Log "Made the Start menu folder $SMPROGRAMS\${PRODUCT}"

  ; The size among the installed programs, in KiB, once everything is there.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  !insertmacro Log "Removing ${PRODUCT} from $INSTDIR"
  ; The handler-list entry goes first, so that the dispatcher's removal can
  ; take its Switchyard.Factory key when nothing else is listed there.
  ; Both views, whatever was installed: an earlier version may have left one.
  !insertmacro RemoveHandler
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro RemoveHandler
    SetRegView default
    !insertmacro Unregister "Ambrix64.dll" "${REGSVR32_64}"
    !insertmacro Unregister "Switchyard64.dll" "${REGSVR32_64}"
  ${EndIf}
  !insertmacro Unregister "Ambrix.dll" "${REGSVR32}"
  !insertmacro Unregister "Switchyard.dll" "${REGSVR32}"
  DeleteRegKey /ifempty HKLM "Software\Classes\Switchyard.Factory"
  ${If} ${RunningX64}
    SetRegView 64
    DeleteRegKey /ifempty HKLM "Software\Classes\Switchyard.Factory"
    SetRegView default
  ${EndIf}
  DeleteRegKey HKLM "${EVENT_SOURCE}"

  ; Explorer may still hold the DLLs: then they go at the next restart.
  Delete /REBOOTOK "$INSTDIR\Ambrix.dll"
  Delete /REBOOTOK "$INSTDIR\Ambrix.dll.old"
  Delete /REBOOTOK "$INSTDIR\Switchyard.dll"
  Delete /REBOOTOK "$INSTDIR\Switchyard.dll.old"
  Delete /REBOOTOK "$INSTDIR\Ambrix64.dll"
  Delete /REBOOTOK "$INSTDIR\Ambrix64.dll.old"
  Delete /REBOOTOK "$INSTDIR\Switchyard64.dll"
  Delete /REBOOTOK "$INSTDIR\Switchyard64.dll.old"
  Delete "$INSTDIR\ShellCopyHook.tlb" ; of an earlier version, should it still be there
  Delete "$INSTDIR\ambrix.ini"
  ; The stand-ins of the shell.
  Delete "$INSTDIR\shellop.exe"
  Delete "$INSTDIR\shellop64.exe"
  ; The settings window (it may still run) and its Start menu folder.
  Delete /REBOOTOK "$INSTDIR\AmbrixSettings.exe"
  Delete /REBOOTOK "$INSTDIR\AmbrixSettings.exe.old"
  Delete "$SMPROGRAMS\${PRODUCT}\Ambrix Settings.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Ambrix activity log.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  !insertmacro UninstallTranslations
  RMDir "$INSTDIR\Translations"
  ; Run in place (_?=, the quiet uninstall command), the uninstaller cannot
  ; delete its own file; the command deletes it and the folder afterwards.
  ${If} $EXEDIR != $INSTDIR
    Delete "$INSTDIR\Uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro Log "Removed the files and the entry among the installed programs"
  ; The activity logs under ProgramData stay: they are the users' record.
SectionEnd
