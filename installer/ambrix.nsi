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
;
; Built by installer/CMakeLists.txt with:
;   OUTFILE          the setup program to write
;   AMBRIX_DIR       the interceptor's build folder, with Ambrix.dll (which
;                    carries both its type libraries)
;   SWITCHYARD_DLL   the dispatcher
;   SETTINGS_INI     the shipped ambrix.ini
;   TRANSLATIONS_NSH the generated list of language files
;   VERSION          the product's version, a.b.c.d (the interceptor's file
;                    version)
;   WEBSITE          the product's website
;   SHELLOP_EXE      the stand-in of the shell (tools/shellop), 32-bit
; and, for the installer of both widths (the one the build makes unless told
; AMBRIX_INSTALLER_X86_ONLY):
;   AMBRIX_DLL64     the 64-bit interceptor, installed as Ambrix64.dll
;   SWITCHYARD_DLL64 the 64-bit dispatcher, installed as Switchyard64.dll
;   SHELLOP_EXE64    the 64-bit stand-in of the shell, installed as shellop64.exe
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
!define HANDLER_CLSID "{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"
; HKEY_CLASSES_ROOT for every user is HKLM\Software\Classes; writing there
; directly keeps a per-user class key of the installing user out of the way.
!define HANDLER_LIST "Software\Classes\Switchyard.Factory\SwitchyardHandlers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define LOG_NAME "activity"
; The Windows Installer packages' upgrade code (installer/ambrix.wxs).
!define MSI_UPGRADE_CODE "{8C1D5A53-2E07-4B7B-9C0A-6A3F1E2D4B90}"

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

VIProductVersion "${VERSION}"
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

!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "Explorer loads the copy hook when it starts: restart Explorer (or log off and on again) to have folder operations guarded.$\r$\n$\r$\nGuards $Widths programs.$\r$\n$\r$\nSettings: $INSTDIR\ambrix.ini$\r$\nActivity log: $LogFolder\${LOG_NAME}.txt"
; The offer to restart Explorer; a silent installation shows no page and
; restarts it only when told /RESTARTEXPLORER.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Restart Explorer now (its open windows close)"
!define MUI_FINISHPAGE_RUN_FUNCTION RestartExplorer
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "${PRODUCT} Setup must be run by an administrator." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

; The 32-bit Setup sees RunningX64 on ARM64 Windows too (it runs emulated
; there), so ARM64 is asked first.
!macro ChooseWidths
  ${If} ${IsNativeARM64}
    MessageBox MB_ICONSTOP "${PRODUCT} cannot guard Windows on ARM64 processors: neither its 32-bit nor its 64-bit DLLs load into the ARM64 Explorer. Nothing was installed." /SD IDOK
    SetErrorLevel 1633 ; ERROR_INSTALL_PLATFORM_UNSUPPORTED
    Quit
  ${EndIf}
  StrCpy $Widths "32-bit"
  !ifdef SWITCHYARD_DLL64
    ${If} ${RunningX64}
      StrCpy $Widths "64-bit and 32-bit"
    ${EndIf}
  !endif
!macroend

; A version as four numbers a.b.c.d. Earlier installers listed a.b.d (the
; third number was 0 in all of them).
!macro FourPartVersion VAR
  ${WordFind} "${VAR}" "." "#" $R9
  ${If} $R9 == 3
    ${WordFind} "${VAR}" "." "-1" $R8
    ${WordFind} "${VAR}" "." "-1{" $R7
    StrCpy ${VAR} "$R7.0.$R8"
  ${EndIf}
!macroend

; An installation over a newer version is refused unless /ALLOWDOWNGRADE
; says otherwise.
!macro RefuseDowngrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    !insertmacro FourPartVersion $0
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      ${GetParameters} $2
      ClearErrors
      ${GetOptions} $2 "/ALLOWDOWNGRADE" $3
      ${If} ${Errors}
        MessageBox MB_ICONSTOP "${PRODUCT} $0 is installed, which is newer than this ${PRODUCT} ${VERSION}. Nothing was changed.$\r$\n$\r$\nTo install the older version all the same, run Setup with /ALLOWDOWNGRADE." /SD IDOK
        SetErrorLevel 1638 ; ERROR_PRODUCT_VERSION
        Quit
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; The MSI package has its own records and its own entry among the installed
; programs: one installation at a time.
!macro RefuseMsiInstallation
  System::Call 'msi::MsiEnumRelatedProductsW(w "${MSI_UPGRADE_CODE}", i 0, i 0, w .r1) i .r0'
  ${If} $0 == 0
    MessageBox MB_ICONSTOP "${PRODUCT} is installed by its Windows Installer package. Uninstall it first (Settings, Apps), then run Setup. Nothing was changed." /SD IDOK
    SetErrorLevel 1638 ; ERROR_PRODUCT_VERSION
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  !insertmacro ChooseWidths
  !insertmacro RequireAdmin
  !insertmacro RefuseMsiInstallation
  !insertmacro RefuseDowngrade
FunctionEnd

; Explorer loads copy hooks when it starts. The Restart Manager closes it and
; starts it again as the user it ran as (Setup runs elevated: an Explorer
; started from here would be elevated too).
Function RestartExplorer
  System::Call 'rstrtmgr::RmStartSession(*i .r1, i 0, w .r2) i .r0'
  ${If} $0 != 0
    DetailPrint "Restarting Explorer failed (RmStartSession: $0)"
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
    DetailPrint "Restarting Explorer failed (Restart Manager: $0)"
  ${Else}
    DetailPrint "Restarted Explorer"
  ${EndIf}
  System::Call 'rstrtmgr::RmEndSession(i r1)'
  System::Free $4
  System::Free $3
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
FunctionEnd

Function un.onInit
  SetShellVarContext all
  !insertmacro RequireAdmin
FunctionEnd

; A DLL that Explorer has loaded cannot be overwritten, but it can be renamed:
; the old one moves aside and goes at the next restart.
!macro InstallDll NAME SOURCE
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    Delete "$INSTDIR\${NAME}.old"
    Rename "$INSTDIR\${NAME}" "$INSTDIR\${NAME}.old"
    Delete /REBOOTOK "$INSTDIR\${NAME}.old"
  ${EndIf}
  File "/oname=${NAME}" "${SOURCE}"
!macroend

; Setup is a 32-bit program: its $SYSDIR is SysWOW64 on 64-bit Windows, whose
; regsvr32 registers in the 32-bit registry view. Sysnative is the native
; System32 as a 32-bit program names it: its regsvr32 is the 64-bit one.
!define REGSVR32 "$SYSDIR\regsvr32.exe"
!define REGSVR32_64 "$WINDIR\Sysnative\regsvr32.exe"

!macro Register NAME REGSVR
  ExecWait '"${REGSVR}" /s "$INSTDIR\${NAME}"' $0
  ${If} $0 != 0
    Abort "Registering ${NAME} failed (regsvr32 exit code $0)."
  ${EndIf}
  DetailPrint "Registered ${NAME}"
!macroend

!macro Unregister NAME REGSVR
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ExecWait '"${REGSVR}" /u /s "$INSTDIR\${NAME}"' $0
    ${If} $0 != 0
      DetailPrint "Unregistering ${NAME} failed (regsvr32 exit code $0)"
    ${EndIf}
  ${EndIf}
!macroend

; icacls on the log folders; a failure is reported and the installation goes
; on (the log then has the rights it had).
!macro Icacls ARGS
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" ${ARGS}'
  Pop $0
  ${If} $0 != 0
    DetailPrint `Setting the rights of the log folder failed (icacls ${ARGS}: $0)`
  ${EndIf}
!macroend

; Stops the installation when a folder is a link (a reparse point).
!macro RefuseLink FOLDER
  System::Call 'kernel32::GetFileAttributesW(w "${FOLDER}") i .r0'
  ${If} $0 != -1
    IntOp $0 $0 & 0x400 ; FILE_ATTRIBUTE_REPARSE_POINT
    ${If} $0 != 0
      MessageBox MB_ICONSTOP "${FOLDER} is a link. Remove it and run ${PRODUCT} Setup again." /SD IDOK
      Abort "${FOLDER} is a link."
    ${EndIf}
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
!macroend

; The handler-list entry, and the list and its Switchyard.Factory key once
; empty, in the current registry view.
!macro RemoveHandler
  DeleteRegKey HKLM "${HANDLER_LIST}\${HANDLER_CLSID}"
  DeleteRegKey /ifempty HKLM "${HANDLER_LIST}"
!macroend

Section "${PRODUCT}"
  ; The log folder (rights further on). A folder that a user made before
  ; Setup ran may be a link, and icacls would then change the rights of
  ; whatever it leads to: then nothing is installed.
  StrCpy $DataFolder "$APPDATA\${PRODUCT}"
  StrCpy $LogFolder "$DataFolder\Logs"
  CreateDirectory "$LogFolder"
  !insertmacro RefuseLink "$DataFolder"
  !insertmacro RefuseLink "$LogFolder"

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
  SetOutPath "$INSTDIR"

  ; The stand-in of the shell, for administrators to see what the installed
  ; hooks answer: each width's, as each width's programs ask their own pair.
  File "/oname=shellop.exe" "${SHELLOP_EXE}"
  !ifdef SHELLOP_EXE64
    ${If} ${RunningX64}
      File "/oname=shellop64.exe" "${SHELLOP_EXE64}"
    ${EndIf}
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

  ; The interceptor runs in every user's Explorer, and standard users cannot
  ; write into Program Files: a log it cannot open costs each allowed
  ; operation eleven attempts. So the log lives under ProgramData, with rights
  ; that let every user create the log, append to it and rotate it, and let
  ; nobody redirect it (README, "Activity log"). ProgramData lets every user
  ; create files and folders in each of its subfolders and own them, so both
  ; folders stop inheriting from it. In the log folder users may add files
  ; but no folders, and delete nothing but the logs themselves; OWNER RIGHTS
  ; takes from a log's creator the owner's implicit right to change its
  ; permissions. Groups are named by SID (SYSTEM S-1-5-18, Administrators
  ; S-1-5-32-544, Users S-1-5-32-545, OWNER RIGHTS S-1-3-4), so that this
  ; works in every language. Wine's icacls is a stub that changes nothing;
  ; there Unix permissions rule.
  ;
  ; What a user made there before Setup ran is taken over first: its owner
  ; and explicit entries go. Links are changed themselves (/L), never
  ; followed, and nothing is walked into (no /T).
  !insertmacro Icacls '"$DataFolder" /setowner *S-1-5-32-544 /C /L /Q'
  !insertmacro Icacls '"$DataFolder" /reset /C /L /Q'
  !insertmacro Icacls '"$DataFolder" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
  !insertmacro Icacls '"$LogFolder" /setowner *S-1-5-32-544 /C /L /Q'
  !insertmacro Icacls '"$LogFolder" /reset /C /L /Q'
  ; The folder itself: list, traverse, add a file; no subfolder, no deletion.
  !insertmacro Icacls '"$LogFolder" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(RD,X,WD,RA,REA,S,RC)'
  ; The logs in it: read, append, delete (the rotation renames them), no
  ; overwriting, no attributes, no rights, for users and for a log's creator.
  !insertmacro Icacls '"$LogFolder" /grant *S-1-5-32-545:(OI)(IO)(RD,AD,DE,RA,REA,S,RC) *S-1-3-4:(OI)(IO)(RD,AD,DE,RA,REA,S,RC)'
  ; Logs of an earlier installation, whose folder gave users modify rights.
  ${If} ${FileExists} "$LogFolder\*.txt"
    !insertmacro Icacls '"$LogFolder\*.txt" /setowner *S-1-5-32-544 /C /L /Q'
    !insertmacro Icacls '"$LogFolder\*.txt" /reset /C /L /Q'
  ${EndIf}

  ; An upgrade keeps the user's settings.
  ${IfNot} ${FileExists} "$INSTDIR\ambrix.ini"
    InitPluginsDir
    File "/oname=$PLUGINSDIR\ambrix.ini" "${SETTINGS_INI}"
    Call WriteSettings
  ${EndIf}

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

  ; The size among the installed programs, in KiB, once everything is there.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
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
  !insertmacro UninstallTranslations
  RMDir "$INSTDIR\Translations"
  ; Run in place (_?=, the quiet uninstall command), the uninstaller cannot
  ; delete its own file; the command deletes it and the folder afterwards.
  ${If} $EXEDIR != $INSTDIR
    Delete "$INSTDIR\Uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The activity logs under ProgramData stay: they are the users' record.
SectionEnd
