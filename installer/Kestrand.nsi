; KestrandSetup.exe: installs PlugTuner with its catalogue and the plug-in, registers the plug-in
; where NPAPI browsers look for it, and writes Uninstall.exe, which takes back what was added.
;
; Defined by build_installer.py: PRODUCT_VERSION, VERSION_NUMBERS, PLUGIN_PRODUCT_NAME (from the
; DLL's version resource), MAKER_HOST, SUPPORT_URL, ABOUT_URL, COPYRIGHT, DIST_DIR, RESTOOL (the
; win32 restool.exe), ICON, OUTFILE, INSTALLED_KB (what the installation folder will hold), and
; UNINSTALLER: Uninstall.exe as the first pass made it.
;
; Two passes make the setup. The first (UNINSTALLER_PROBE defined) exists for Uninstall.exe: NSIS
; writes an uninstaller with the version information of the program that makes it, so this pass
; describes itself as the uninstaller, and copies it out. The second pass packs that copy instead of
; writing an uninstaller itself.
;
; Nothing half-installed: the files are staged and the declaration carried over before anything is
; written; every file then put in place is journalled with a backup of what it replaced, and a
; failure puts all of it back.

Unicode true
!ifdef UNINSTALLER_PROBE
!uninstfinalize 'cp "%1" "${UNINSTALLER_PROBE}"'
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel highest

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh

; ---------------------------------------------------------------------------------------------
; Saying why

; In: $R0 a line. A silent install shows no log: the line goes to the standard error output (a
; script that started it sees why it exited non-zero), or to the console it was started from.
Function SayToStandardError
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $5 "$R0$\r$\n"
  StrCpy $4 0
  System::Call 'kernel32::GetStdHandle(i -12) p .r0'
  ${If} $0 = 0
  ${OrIf} $0 = -1
    System::Call 'kernel32::AttachConsole(i -1) i .r1'
    ${If} $1 <> 0
      StrCpy $4 1
      System::Call 'kernel32::CreateFileW(w "CONOUT$$", i 0x40000000, i 2, p 0, i 3, i 0, p 0) p .r0'
    ${EndIf}
  ${EndIf}
  ${If} $0 <> 0
  ${AndIf} $0 <> -1
    System::Call 'kernel32::GetFileType(p r0) i .r1'
    ${If} $1 = 2
      ; A console shows the wide text as it is.
      StrLen $1 $5
      System::Call 'kernel32::WriteConsoleW(p r0, w r5, i r1, *i .r2, p 0)'
    ${Else}
      ; A pipe or a file gets UTF-8.
      System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r5, i -1, p 0, i 0, p 0, p 0) i .r1'
      System::Alloc $1
      Pop $3
      System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r5, i -1, p r3, i r1, p 0, p 0) i .r1'
      IntOp $1 $1 - 1
      System::Call 'kernel32::WriteFile(p r0, p r3, i r1, *i .r2, p 0)'
      System::Free $3
    ${EndIf}
  ${EndIf}
  ${If} $4 = 1
    System::Call 'kernel32::CloseHandle(p r0)'
    System::Call 'kernel32::FreeConsole()'
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; A line for the log, which a silent install says on its standard error output instead.
!macro Say TEXT
  DetailPrint "${TEXT}"
  ${If} ${Silent}
    Push $R0
    StrCpy $R0 "${TEXT}"
    Call SayToStandardError
    Pop $R0
  ${EndIf}
!macroend

!include "${__FILEDIR__}/NativeHost.nsh"

!define PRODUCT "Kestrand Plug-In"
!define PUBLISHER "Brannwick"
!define PLUGIN_FILE "NPKestrand.dll"
!define SHORTCUT "$SMPROGRAMS\Kestrand PlugTuner.lnk"
!define CONSOLE_KEY "Software\Brannwick\Kestrand\Console"
!define MOZILLA_PLUGINS_KEY "Software\MozillaPlugins"
!define PLUGIN_KEY "${MOZILLA_PLUGINS_KEY}\@${MAKER_HOST}/KestrandNS"
!define UNINSTALL_PARENT_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT_KEY}\Kestrand"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; .onInit chooses the folder: /D, an earlier installation's, or the default for who installs.
InstallDir "$PROGRAMFILES\Kestrand"
BrandingText "${PRODUCT} ${PRODUCT_VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
; Also in the second pass, whose setup would otherwise carry the default uninstaller icon's images.
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!insertmacro MUI_PAGE_DIRECTORY
Page custom BrowsersPage BrowsersPageLeave
; The log stays on screen until the user goes on to the finish page.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\PlugTuner.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start PlugTuner to choose the file types the plug-in takes over"
!insertmacro NativeHostFinishText
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!ifdef UNINSTALLER_PROBE
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!endif
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${MAKER_HOST}"
!ifdef UNINSTALLER_PROBE
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Uninstaller"
!else
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
!endif
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

; All users (HKLM, the common Start menu) or the current user only: SHCTX follows this.
Var AllUsers
; Browsers that look for plug-ins only in their own folder: one slot each, an empty folder when
; the browser was not found; Copy is 1 when the plug-in is to be copied there.
Var BrowserName1
Var BrowserName2
Var BrowserName3
Var BrowserDir1
Var BrowserDir2
Var BrowserDir3
Var BrowserCopy1
Var BrowserCopy2
Var BrowserCopy3
Var BrowserBox1
Var BrowserBox2
Var BrowserBox3
Var BrowserSource1
Var BrowserSource2
Var BrowserSource3
; What the rollback needs to know.
Var Journal
Var PlacedCount
Var FolderExisted
Var PluginKeyExisted
Var UninstallKeyExisted
Var OldPluginValue
; The folder of the installation this one replaces (from its Add/Remove Programs entry).
Var OldFolder
; HKLM or HKCU, as SHCTX is, for the log.
Var RootName
; The keys above ours that this installation made (bits of CreatedKeys below); the uninstaller
; reads them from the Uninstall key and removes only those, and only when empty again.
Var CreatedKeys
!define CREATED_MOZILLA_PLUGINS 1
!define CREATED_UNINSTALL 2
!define CREATED_CONSOLE 4
!define CREATED_KESTRAND 8
!define CREATED_MAKER 16

!macro NoteMissingKey ROOT KEY BIT
  ClearErrors
  EnumRegKey $R0 ${ROOT} "${KEY}" 0
  ${If} ${Errors}
    IntOp $CreatedKeys $CreatedKeys | ${BIT}
  ${EndIf}
!macroend

!macro RemoveKeyIfCreated FLAGS BIT ROOT KEY
  IntOp $R0 ${FLAGS} & ${BIT}
  ${If} $R0 != 0
    DeleteRegKey /ifempty ${ROOT} "${KEY}"
  ${EndIf}
!macroend

; Innermost first, so that a parent is empty when its turn comes. The Console key keeps the
; download manager's values, and then stays.
!macro RemoveCreatedKeys FLAGS
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_MOZILLA_PLUGINS} SHCTX "${MOZILLA_PLUGINS_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_UNINSTALL} SHCTX "${UNINSTALL_PARENT_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_CONSOLE} HKCU "${CONSOLE_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_KESTRAND} HKCU "Software\Brannwick\Kestrand"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_MAKER} HKCU "Software\Brannwick"
  !insertmacro NativeHostRemoveCreatedKeys ${FLAGS}
!macroend

; ---------------------------------------------------------------------------------------------
; Finding browsers

; In: $R1 the program's App Paths name, $R2 and $R3 plug-in folders below the program's folder
; (first match wins; $R3 may be empty). Out: $R0 the plug-in folder, or empty.
Function PluginFolderOf
  StrCpy $R0 ""
  ReadRegStr $R4 HKLM "${APP_PATHS_KEY}\$R1" ""
  ${If} $R4 == ""
    ReadRegStr $R4 HKCU "${APP_PATHS_KEY}\$R1" ""
  ${EndIf}
  ${If} $R4 == ""
    Return
  ${EndIf}
  StrCpy $R5 $R4 1
  ${If} $R5 == '"'
    StrCpy $R4 $R4 "" 1
    StrCpy $R4 $R4 -1
  ${EndIf}
  ${GetParent} $R4 $R5
  ${If} ${FileExists} "$R5\$R2\*.*"
    StrCpy $R0 "$R5\$R2"
  ${ElseIf} $R3 != ""
  ${AndIf} ${FileExists} "$R5\$R3\*.*"
    StrCpy $R0 "$R5\$R3"
  ${EndIf}
FunctionEnd

!macro FindBrowser SLOT NAME PROGRAM FOLDER OTHER_FOLDER
  StrCpy $R1 "${PROGRAM}"
  StrCpy $R2 "${FOLDER}"
  StrCpy $R3 "${OTHER_FOLDER}"
  Call PluginFolderOf
  StrCpy $BrowserName${SLOT} "${NAME}"
  StrCpy $BrowserDir${SLOT} $R0
  ${If} $R0 != ""
    StrCpy $BrowserCopy${SLOT} 1
  ${Else}
    StrCpy $BrowserCopy${SLOT} 0
  ${EndIf}
!macroend

Function FindBrowsers
  ; Opera 10 to 12 keep plug-ins in program\plugins, Opera 9 in plugins.
  !insertmacro FindBrowser 1 "Opera" "opera.exe" "program\plugins" "plugins"
  !insertmacro FindBrowser 2 "Netscape" "netscp.exe" "Plugins" ""
  !insertmacro FindBrowser 3 "Mozilla" "mozilla.exe" "plugins" ""
FunctionEnd

!macro BrowserBox SLOT
  ${If} $BrowserDir${SLOT} != ""
    ${NSD_CreateCheckbox} 0 $1u 100% 12u "$BrowserName${SLOT}: $BrowserDir${SLOT}"
    Pop $BrowserBox${SLOT}
    ${If} $BrowserCopy${SLOT} == 1
      ${NSD_Check} $BrowserBox${SLOT}
    ${EndIf}
    IntOp $1 $1 + 14
  ${EndIf}
!macroend

!macro BrowserBoxState SLOT
  ${If} $BrowserDir${SLOT} != ""
    ${NSD_GetState} $BrowserBox${SLOT} $0
    ${If} $0 == ${BST_CHECKED}
      StrCpy $BrowserCopy${SLOT} 1
    ${Else}
      StrCpy $BrowserCopy${SLOT} 0
    ${EndIf}
  ${EndIf}
!macroend

Function BrowsersPage
  ${If} $BrowserDir1 == ""
  ${AndIf} $BrowserDir2 == ""
  ${AndIf} $BrowserDir3 == ""
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Browser plug-in folders" "Browsers that read only their own plug-in folder"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "These browsers look for plug-ins in their own folder only. Each ticked one gets a copy of ${PLUGIN_FILE} there; other browsers find the plug-in through the registry."
  Pop $0
  StrCpy $1 30
  !insertmacro BrowserBox 1
  !insertmacro BrowserBox 2
  !insertmacro BrowserBox 3
  nsDialogs::Show
FunctionEnd

Function BrowsersPageLeave
  !insertmacro BrowserBoxState 1
  !insertmacro BrowserBoxState 2
  !insertmacro BrowserBoxState 3
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Start

; One installation at a time: for all users, or for one user. A second one beside it, for the other
; scope, would give two entries in Add/Remove Programs, two shortcuts, two plug-ins for the
; browsers, and a PlugTuner that opens the other one's plug-in. The installer refuses it and says
; what to do instead. (An installation of another account is not seen; either one's uninstall
; leaves the other working.)
Function RefuseOtherScope
  ${If} $AllUsers == 1
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "${PRODUCT} is installed for you only, in $0. To update it, run Setup with /CURRENTUSER; to install it for all users instead, first remove it in Add/Remove Programs."
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $1 "${PRODUCT} is installed for all users of this computer, in $0; its PlugTuner serves every user. To update it, run Setup as an administrator, without /CURRENTUSER."
  ${EndIf}
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$1$\r$\n$\r$\nNothing was installed." /SD IDOK
    !insertmacro Say "Nothing was installed: $1"
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Out: $R0 the folder named by /D=, or empty. NSIS takes /D= off the command line it shows the
; script, and replaces a folder it cannot use with its default, so the system's own copy of the
; command line is read: an install must never go silently somewhere it was not asked to.
Function FolderOption
  StrCpy $R0 ""
  System::Call 'kernel32::GetCommandLineW() w .R1'
  StrLen $R2 $R1
  StrCpy $R3 0
  ${DoWhile} $R3 < $R2
    StrCpy $R4 $R1 4 $R3
    ${If} $R4 S== " /D="
      IntOp $R3 $R3 + 4
      StrCpy $R0 $R1 "" $R3
      ${Break}
    ${EndIf}
    IntOp $R3 $R3 + 1
  ${Loop}
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CURRENTUSER" $1
  ${If} ${Errors}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
      StrCpy $AllUsers 1
    ${Else}
      StrCpy $AllUsers 0
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $RootName HKLM
  ${Else}
    SetShellVarContext current
    StrCpy $RootName HKCU
  ${EndIf}
  Call RefuseOtherScope

  ; A user without administrator rights cannot write Program Files: a per-user installation goes
  ; to the user's own programs folder. A re-install goes where the earlier one is.
  Call FolderOption
  ${If} $R0 != ""
    StrCpy $INSTDIR $R0
  ${Else}
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $INSTDIR == ""
    ${AndIf} $AllUsers == 1
      StrCpy $INSTDIR "$PROGRAMFILES\Kestrand"
    ${ElseIf} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Kestrand"
    ${EndIf}
  ${EndIf}
  SectionSetSize 0 ${INSTALLED_KB}
  Call FindBrowsers
FunctionEnd

; The folder page is the last before the install when no browser page follows: its button and
; its text say Install then.
Function DirectoryShow
  ${If} $BrowserDir1 == ""
  ${AndIf} $BrowserDir2 == ""
  ${AndIf} $BrowserDir3 == ""
    GetDlgItem $0 $HWNDPARENT 1
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^InstallBtn)"
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $0 $0 1006
    System::Call 'user32::GetWindowTextW(p r0, w .r1, i ${NSIS_MAX_STRLEN})'
    ${WordReplace} $1 "$(^ClickNext)" "$(^ClickInstall)" "+" $1
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$1"
  ${EndIf}
FunctionEnd

; The finish page's check box is one line high, too little for its text at most resolutions: it
; gets the two lines the text takes (measured in the page's own dialog units, so at every
; resolution), the top kept.
Function FinishShow
  System::Call '*(i 0, i 0, i 0, i 20) p .r0'
  System::Call 'user32::MapDialogRect(p $mui.FinishPage, p r0)'
  System::Call '*$0(i, i, i, i .r1)'
  System::Free $0
  System::Call '*(i, i, i, i) p .r0'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Run, p r0)'
  System::Call '*$0(i .r2, i .r3, i .r4, i)'
  System::Free $0
  IntOp $2 $4 - $2
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i 0, i 0, i r2, i r1, i 0x16)'
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Staging and the declaration

; The plug-in that is installed now, whose declared types the new file must keep: the one in the
; target folder, else the one the browsers were told about. Out: $0, or empty.
Function FindInstalledPlugin
  StrCpy $0 ""
  ${If} ${FileExists} "$INSTDIR\${PLUGIN_FILE}"
    StrCpy $0 "$INSTDIR\${PLUGIN_FILE}"
    Return
  ${EndIf}
  ReadRegStr $1 SHCTX "${PLUGIN_KEY}" "Path"
  ${If} $1 != ""
  ${AndIf} ${FileExists} $1
    StrCpy $0 $1
  ${EndIf}
FunctionEnd

; In: $R6 a staged plug-in, $R7 an installed one. The staged file takes over the installed one's
; declaration; when that cannot be read, the user decides, and a silent install stops with
; nothing written.
Function CarryDeclaration
  ; restool's own output names staging files under Temp: the log says what it means instead.
  nsExec::Exec '"$PLUGINSDIR\restool.exe" declare "$R6" --from "$R7"'
  Pop $1
  ${If} $1 == 0
    DetailPrint "Kept the file types declared by $R7."
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "The file types that the installed plug-in declares cannot be read from$\r$\n$R7$\r$\n$\r$\nInstall the new plug-in with its default file types instead?" /SD IDNO IDYES use_defaults
  !insertmacro Say "Nothing was installed: the file types declared by $R7 could not be kept."
  SetErrorLevel 2
  Abort
use_defaults:
  DetailPrint "The new plug-in declares its default file types."
FunctionEnd

Function CarryDeclarationOver
  Call FindInstalledPlugin
  ${If} $0 != ""
    StrCpy $R6 "$PLUGINSDIR\stage\${PLUGIN_FILE}"
    StrCpy $R7 $0
    Call CarryDeclaration
  ${EndIf}
FunctionEnd

; A copy in a browser's folder may have been edited apart from the main one: a plug-in already
; there keeps its own declaration, a new copy takes the main one's.
!macro StageBrowserCopy SLOT
  StrCpy $BrowserSource${SLOT} "$PLUGINSDIR\stage\${PLUGIN_FILE}"
  ${If} $BrowserDir${SLOT} != ""
  ${AndIf} $BrowserCopy${SLOT} == 1
  ${AndIf} ${FileExists} "$BrowserDir${SLOT}\${PLUGIN_FILE}"
    StrCpy $BrowserSource${SLOT} "$PLUGINSDIR\stage\browser${SLOT}.dll"
    StrCpy $R6 $BrowserSource${SLOT}
    System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\stage\${PLUGIN_FILE}", w R6, i 0) i .R4'
    ${If} $R4 == 0
      !insertmacro Say "Nothing was installed: cannot write $R6."
      SetErrorLevel 2
      Abort
    ${EndIf}
    StrCpy $R7 "$BrowserDir${SLOT}\${PLUGIN_FILE}"
    Call CarryDeclaration
  ${EndIf}
!macroend

; ---------------------------------------------------------------------------------------------
; Files that another program holds

; In: $R1 a file. Out: $R0 1 when another program holds it so that it cannot be replaced or
; removed (a running PlugTuner or KestrandHost, a plug-in a browser has loaded), else 0.
Function FileInUse
  StrCpy $R0 0
  ${IfNot} ${FileExists} $R1
    Return
  ${EndIf}
  ; Opened for writing, sharing everything: only a holder that shares no writing refuses.
  System::Call 'kernel32::CreateFileW(w R1, i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p .R2 ?e'
  Pop $R3
  ${If} $R2 = -1
    ${If} $R3 = 32
    ${OrIf} $R3 = 33
      StrCpy $R0 1
    ${EndIf}
  ${Else}
    System::Call 'kernel32::CloseHandle(p R2)'
  ${EndIf}
FunctionEnd

; Out: $R9 the first file held by another program, if FILE is one (and none was found before).
!macro NoteInUse FILE
  ${If} $R9 == ""
    StrCpy $R1 "${FILE}"
    Call FileInUse
    ${If} $R0 == 1
      StrCpy $R9 $R1
    ${EndIf}
  ${EndIf}
!macroend

; Inserts MACRO for each file an installation puts into FOLDER.
!macro ForEachInstalledFile MACRO FOLDER
  !insertmacro ${MACRO} "${FOLDER}\PlugTuner.exe"
  !insertmacro ${MACRO} "${FOLDER}\mime.ini"
  !insertmacro ${MACRO} "${FOLDER}\${PLUGIN_FILE}"
  !insertmacro ${MACRO} "${FOLDER}\Uninstall.exe"
  !insertmacro NativeHostForEachFile ${MACRO} "${FOLDER}"
!macroend

!macro NoteLeft FILE
  ${If} $R9 == ""
  ${AndIf} ${FileExists} "${FILE}"
    StrCpy $R9 "${FILE}"
  ${EndIf}
!macroend

!macro DeleteFile FILE
  Delete "${FILE}"
!macroend

!macro NoteBrowserCopyInUse SLOT
  ${If} $BrowserDir${SLOT} != ""
  ${AndIf} $BrowserCopy${SLOT} == 1
    !insertmacro NoteInUse "$BrowserDir${SLOT}\${PLUGIN_FILE}"
  ${EndIf}
!macroend

; Out: $R9 the first file that this installation replaces or removes and another program holds;
; empty when there is none.
Function FindFileInUse
  StrCpy $R9 ""
  !insertmacro ForEachInstalledFile NoteInUse "$INSTDIR"
  ${If} $OldFolder != ""
  ${AndIf} $OldFolder != $INSTDIR
    !insertmacro ForEachInstalledFile NoteInUse "$OldFolder"
  ${EndIf}
  !insertmacro NoteBrowserCopyInUse 1
  !insertmacro NoteBrowserCopyInUse 2
  !insertmacro NoteBrowserCopyInUse 3
FunctionEnd

; Out: $R8 what holds the file $R9, and what the user does about it.
Function DescribeFileInUse
  ${GetFileName} $R9 $R8
  ${If} $R8 == "PlugTuner.exe"
    StrCpy $R8 "PlugTuner is open ($R9). Close PlugTuner"
  ${Else}
    StrCpy $R8 "$R9 is in use by another program (a browser that has loaded the plug-in, or the browsers' KestrandHost). Close that program"
  ${EndIf}
FunctionEnd

; Before anything is written: every file the installation replaces or removes must be free. The
; user closes what holds one and tries again; a silent install stops with nothing installed.
Function RequireFilesFree
  ${Do}
    Call FindFileInUse
    ${If} $R9 == ""
      Return
    ${EndIf}
    Call DescribeFileInUse
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R8, then press Retry.$\r$\n$\r$\nNothing has been installed yet." /SD IDCANCEL IDRETRY`
      !insertmacro Say "Nothing was installed: $R8 and run Setup again."
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Journalled placing and the rollback

; In: $R1 source file, $R2 target file. A target that exists is first copied to a backup; the
; journal holds the target and its backup (or an empty line) before the target is touched.
; Out: error flag set on failure.
Function PlaceFile
  IntOp $PlacedCount $PlacedCount + 1
  StrCpy $R3 ""
  ${If} ${FileExists} $R2
    StrCpy $R3 "$PLUGINSDIR\backup\$PlacedCount"
    System::Call 'kernel32::CopyFileW(w R2, w R3, i 0) i .R4'
    ${If} $R4 == 0
      SetErrors
      Return
    ${EndIf}
  ${EndIf}
  FileWrite $Journal "$R2$\r$\n$R3$\r$\n"
  System::Call 'kernel32::CopyFileW(w R1, w R2, i 0) i .R4'
  ClearErrors
  ${If} $R4 == 0
    SetErrors
  ${Else}
    DetailPrint "Installed: $R2"
  ${EndIf}
FunctionEnd

!macro Place SOURCE TARGET
  StrCpy $R1 "${SOURCE}"
  StrCpy $R2 "${TARGET}"
  Call PlaceFile
  ${If} ${Errors}
    !insertmacro Say "Cannot write ${TARGET}."
    Call RollBack
  ${EndIf}
!macroend

; Puts back every journalled file (its backup, or nothing), the folder and the registry values
; this run wrote, then stops the installation with an error.
Function RollBack
  FileClose $Journal
  FileOpen $R5 "$PLUGINSDIR\journal" r
  ${Do}
    ClearErrors
    FileRead $R5 $R6
    FileRead $R5 $R7
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} $R6 $R6
    ${TrimNewLines} $R7 $R7
    ${If} $R7 == ""
      Delete $R6
    ${Else}
      System::Call 'kernel32::CopyFileW(w R7, w R6, i 0) i .R4'
    ${EndIf}
  ${Loop}
  FileClose $R5
  ${If} $FolderExisted == 0
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $PluginKeyExisted == 0
    DeleteRegKey SHCTX "${PLUGIN_KEY}"
  ${EndIf}
  ${If} $UninstallKeyExisted == 0
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
  ${If} $OldPluginValue == ""
    DeleteRegValue HKCU "${CONSOLE_KEY}" "Plug-In"
  ${Else}
    WriteRegStr HKCU "${CONSOLE_KEY}" "Plug-In" $OldPluginValue
  ${EndIf}
  !insertmacro NativeHostPutBack
  !insertmacro RemoveCreatedKeys $CreatedKeys
  !insertmacro Say "The installation was undone."
  SetErrorLevel 2
  Abort
FunctionEnd

; In: $R2 a plug-in copy put in place. It joins the uninstaller's list unless it is there from an
; earlier installation; the copies of that one stay listed too, ticked this time or not.
Function RecordPluginCopy
  StrCpy $R5 1
  ${Do}
    ReadRegStr $R6 SHCTX "${UNINSTALL_KEY}" "PluginCopy$R5"
    ${If} $R6 == ""
      ${Break}
    ${ElseIf} $R6 == $R2
      Return
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${Loop}
  ClearErrors
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "PluginCopy$R5" $R2
  ${If} ${Errors}
    Call RollBack
  ${EndIf}
FunctionEnd

!macro PlaceBrowserCopy SLOT
  ${If} $BrowserDir${SLOT} != ""
  ${AndIf} $BrowserCopy${SLOT} == 1
    !insertmacro Place $BrowserSource${SLOT} "$BrowserDir${SLOT}\${PLUGIN_FILE}"
    Call RecordPluginCopy
  ${EndIf}
!macroend

!macro WriteValue ROOT KEY NAME VALUE
  ClearErrors
  WriteRegStr ${ROOT} "${KEY}" "${NAME}" "${VALUE}"
  ${If} ${Errors}
    !insertmacro Say "Cannot write ${NAME} in ${KEY}."
    Call RollBack
  ${EndIf}
!macroend

!macro ReportBrowser SLOT
  ${If} $BrowserDir${SLOT} != ""
  ${AndIf} $BrowserCopy${SLOT} == 1
    DetailPrint "Found $BrowserName${SLOT}; it reads plug-ins only from $BrowserDir${SLOT}"
  ${ElseIf} $BrowserDir${SLOT} != ""
    DetailPrint "Found $BrowserName${SLOT}; its plug-in folder is left alone, as chosen"
  ${EndIf}
!macroend

; In: $R1 a shortcut file. Sets its "run as administrator" flag (RunAsUser, bit 13 of the link
; flags at offset 20 of the documented shell-link header), so that Windows asks for an elevated
; token when the user starts it. PlugTuner itself stays asInvoker: Windows then never redirects
; its writes to a per-user store, and a per-user installation never asks.
Function MarkRunAsAdministrator
  ClearErrors
  FileOpen $R2 $R1 a
  FileSeek $R2 0 SET
  FileReadByte $R2 $R3
  ${If} $R3 = 0x4C
    FileSeek $R2 0x15 SET
    FileReadByte $R2 $R3
    IntOp $R3 $R3 | 0x20
    FileSeek $R2 0x15 SET
    FileWriteByte $R2 $R3
  ${Else}
    SetErrors
  ${EndIf}
  FileClose $R2
  ${If} ${Errors}
    !insertmacro Say "Cannot mark the shortcut to start PlugTuner as administrator."
    Call RollBack
  ${EndIf}
FunctionEnd

; An installation that moved to another folder takes the earlier folder away: what it installed
; there, and the folder when nothing else is left in it. Everything now points at the new folder.
Function RemoveOldFolder
  ${If} $OldFolder == ""
  ${OrIf} $OldFolder == $INSTDIR
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$OldFolder\*.*"
    Return
  ${EndIf}
  ; Free before the install began; a program started since is asked to close again.
  ${Do}
    StrCpy $R9 ""
    !insertmacro ForEachInstalledFile NoteInUse "$OldFolder"
    ${If} $R9 == ""
      ${Break}
    ${EndIf}
    Call DescribeFileInUse
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R8, then press Retry, so that the earlier installation in $OldFolder can be removed." /SD IDCANCEL IDRETRY`
      ${Break}
    ${EndIf}
  ${Loop}
  SetDetailsPrint none
  !insertmacro ForEachInstalledFile DeleteFile "$OldFolder"
  RMDir "$OldFolder"
  SetDetailsPrint both
  StrCpy $R9 ""
  !insertmacro ForEachInstalledFile NoteLeft "$OldFolder"
  ${If} $R9 != ""
    ; Installed, but not finished: the exit code says so.
    !insertmacro Say "Installed in $INSTDIR, but the earlier installation in $OldFolder could not be removed entirely: $R9 is in use. It is no longer registered; delete the folder once the program that holds it has ended."
    SetErrorLevel 3
  ${Else}
    DetailPrint "Removed the earlier installation in $OldFolder"
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Install

Section "-Install"
  ; Staging happens under Temp: none of it belongs in the user's log.
  SetDetailsPrint none
  InitPluginsDir
  CreateDirectory "$PLUGINSDIR\stage"
  CreateDirectory "$PLUGINSDIR\backup"
  SetOutPath "$PLUGINSDIR\stage"
  File "${DIST_DIR}/PlugTuner.exe"
  File "${DIST_DIR}/mime.ini"
  File "${DIST_DIR}/${PLUGIN_FILE}"
  SetOutPath "$PLUGINSDIR"
  File "/oname=restool.exe" "${RESTOOL}"
!ifdef UNINSTALLER_PROBE
  WriteUninstaller "$PLUGINSDIR\stage\Uninstall.exe"
!else
  File "/oname=$PLUGINSDIR\stage\Uninstall.exe" "${UNINSTALLER}"
!endif
  !insertmacro NativeHostStage
  SetDetailsPrint both
  !insertmacro ReportBrowser 1
  !insertmacro ReportBrowser 2
  !insertmacro ReportBrowser 3
  Call CarryDeclarationOver
  !insertmacro StageBrowserCopy 1
  !insertmacro StageBrowserCopy 2
  !insertmacro StageBrowserCopy 3
  ReadRegStr $OldFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  Call RequireFilesFree

  ; What was there before, for the rollback.
  StrCpy $FolderExisted 0
  ${If} ${FileExists} "$INSTDIR\*.*"
    StrCpy $FolderExisted 1
  ${EndIf}
  ReadRegStr $0 SHCTX "${PLUGIN_KEY}" "Path"
  StrCpy $PluginKeyExisted 0
  ${If} $0 != ""
    StrCpy $PluginKeyExisted 1
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayName"
  StrCpy $UninstallKeyExisted 0
  ${If} $0 != ""
    StrCpy $UninstallKeyExisted 1
  ${EndIf}
  ReadRegStr $OldPluginValue HKCU "${CONSOLE_KEY}" "Plug-In"
  ; A re-install keeps what the first installation made.
  ${If} $UninstallKeyExisted == 1
    ReadRegDWORD $CreatedKeys SHCTX "${UNINSTALL_KEY}" "CreatedKeys"
    IntOp $CreatedKeys $CreatedKeys + 0
  ${Else}
    StrCpy $CreatedKeys 0
    !insertmacro NoteMissingKey SHCTX "${MOZILLA_PLUGINS_KEY}" ${CREATED_MOZILLA_PLUGINS}
    !insertmacro NoteMissingKey SHCTX "${UNINSTALL_PARENT_KEY}" ${CREATED_UNINSTALL}
    !insertmacro NoteMissingKey HKCU "${CONSOLE_KEY}" ${CREATED_CONSOLE}
    !insertmacro NoteMissingKey HKCU "Software\Brannwick\Kestrand" ${CREATED_KESTRAND}
    !insertmacro NoteMissingKey HKCU "Software\Brannwick" ${CREATED_MAKER}
  ${EndIf}
  !insertmacro NativeHostRemember
  StrCpy $PlacedCount 0
  FileOpen $Journal "$PLUGINSDIR\journal" w

  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    !insertmacro Say "Cannot create the folder $INSTDIR."
    MessageBox MB_OK|MB_ICONSTOP "Cannot create the folder$\r$\n$INSTDIR$\r$\n$\r$\nNothing was installed." /SD IDOK
    Call RollBack
  ${EndIf}
  !insertmacro Place "$PLUGINSDIR\stage\PlugTuner.exe" "$INSTDIR\PlugTuner.exe"
  !insertmacro Place "$PLUGINSDIR\stage\mime.ini" "$INSTDIR\mime.ini"
  !insertmacro Place "$PLUGINSDIR\stage\${PLUGIN_FILE}" "$INSTDIR\${PLUGIN_FILE}"
  !insertmacro Place "$PLUGINSDIR\stage\Uninstall.exe" "$INSTDIR\Uninstall.exe"

  ; The shortcut is journalled like a file: made in the staging folder, then placed.
  SetDetailsPrint none
  SetOutPath "$INSTDIR"
  CreateShortcut "$PLUGINSDIR\stage\PlugTuner.lnk" "$INSTDIR\PlugTuner.exe" "" "$INSTDIR\PlugTuner.exe" 0
  SetOutPath "$TEMP"
  SetDetailsPrint both
  ${If} $AllUsers == 1
    StrCpy $R1 "$PLUGINSDIR\stage\PlugTuner.lnk"
    Call MarkRunAsAdministrator
  ${EndIf}
  !insertmacro Place "$PLUGINSDIR\stage\PlugTuner.lnk" "${SHORTCUT}"
  !insertmacro NativeHostPlace

  ; Where NPAPI browsers of the Mozilla family look.
  !insertmacro WriteValue SHCTX "${PLUGIN_KEY}" "Path" "$INSTDIR\${PLUGIN_FILE}"
  !insertmacro WriteValue SHCTX "${PLUGIN_KEY}" "ProductName" "${PLUGIN_PRODUCT_NAME}"
  !insertmacro WriteValue SHCTX "${PLUGIN_KEY}" "Vendor" "${PUBLISHER}"
  !insertmacro WriteValue SHCTX "${PLUGIN_KEY}" "Description" "Hands downloads of the types it declares to the Kestrand download manager"
  !insertmacro WriteValue SHCTX "${PLUGIN_KEY}" "Version" "${PRODUCT_VERSION}"
  DetailPrint "Registered the plug-in for Mozilla and Netscape 6: $RootName\${PLUGIN_KEY}"

  ; PlugTuner opens this plug-in at its first start.
  !insertmacro WriteValue HKCU "${CONSOLE_KEY}" "Plug-In" "$INSTDIR\${PLUGIN_FILE}"
  DetailPrint "PlugTuner opens this plug-in: HKCU\${CONSOLE_KEY} [Plug-In]"

  ; Add/Remove Programs; the uninstaller reads the browser copies from here.
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\PlugTuner.exe"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\Uninstall.exe$\""
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\Uninstall.exe$\" /S"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "HelpLink" "${SUPPORT_URL}"
  !insertmacro WriteValue SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedKeys" $CreatedKeys

  !insertmacro PlaceBrowserCopy 1
  !insertmacro PlaceBrowserCopy 2
  !insertmacro PlaceBrowserCopy 3

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  DetailPrint "Added to Add/Remove Programs: $RootName\${UNINSTALL_KEY}"
  FileClose $Journal
  Call RemoveOldFolder
SectionEnd

; ---------------------------------------------------------------------------------------------
; Uninstall: only the first pass makes the uninstaller.
!ifdef UNINSTALLER_PROBE


Function un.onInit
  ; Installed for all users when the machine's entry names this folder.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; In: $R1 a removed plug-in file. PlugTuner must not be left pointing at it.
Function un.ForgetPluginValue
  ReadRegStr $R2 HKCU "${CONSOLE_KEY}" "Plug-In"
  ${If} $R2 == $R1
    DeleteRegValue HKCU "${CONSOLE_KEY}" "Plug-In"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  StrCpy $0 1
  ${Do}
    ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "PluginCopy$0"
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    Delete $R1
    Call un.ForgetPluginValue
    IntOp $0 $0 + 1
  ${Loop}

  Delete "$INSTDIR\PlugTuner.exe"
  Delete "$INSTDIR\mime.ini"
  Delete "$INSTDIR\${PLUGIN_FILE}"
  StrCpy $R1 "$INSTDIR\${PLUGIN_FILE}"
  Call un.ForgetPluginValue
  Delete "$INSTDIR\Uninstall.exe"
  !insertmacro NativeHostUninstall
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "CreatedKeys"
  IntOp $R3 $R3 + 0
  DeleteRegKey SHCTX "${PLUGIN_KEY}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  !insertmacro RemoveCreatedKeys $R3
SectionEnd
!endif
