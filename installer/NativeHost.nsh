; The browsers' native messaging host: KestrandHost.exe and its two manifests beside PlugTuner,
; registered where Chrome, Edge and Firefox look for native messaging hosts (the other Chromium
; browsers read Chrome's key), for all users (HKLM) or the current user (HKCU), as SHCTX is.
;
; The installer is 32-bit: its HKLM keys land in the 32-bit view (WOW6432Node on 64-bit Windows),
; which the Chromium family reads first and Firefox reads before the 64-bit one. HKCU\Software
; is one view for both.
;
; Kestrand.nsi includes this file before its pages and inserts: NativeHostStage (staging),
; NativeHostRemember (what was there before), NativeHostPlace (files and keys, journalled),
; NativeHostPutBack (in RollBack), NativeHostRemoveCreatedKeys (in RemoveCreatedKeys),
; NativeHostForEachFile (the host's files in a folder, for the checks of files in use and for
; removing a folder) and NativeHostUninstall, and NativeHostFinishText before the finish page.
; Defined by build_installer.py: NATIVE_HOST_NAME, CHROMIUM_EXTENSION_ORIGIN, FIREFOX_EXTENSION_ID.

!define HOST_EXE "KestrandHost.exe"
; Firefox refuses a manifest with a key it does not know: each family has its own.
!define CHROMIUM_MANIFEST "${NATIVE_HOST_NAME}.json"
!define FIREFOX_MANIFEST "${NATIVE_HOST_NAME}.firefox.json"
!define CHROME_HOSTS_KEY "Software\Google\Chrome\NativeMessagingHosts"
!define EDGE_HOSTS_KEY "Software\Microsoft\Edge\NativeMessagingHosts"
!define FIREFOX_HOSTS_KEY "Software\Mozilla\NativeMessagingHosts"
; Bits of CreatedKeys beside Kestrand.nsi's own (1 to 16).
!define CREATED_CHROME_HOSTS 32
!define CREATED_CHROME 64
!define CREATED_GOOGLE 128
!define CREATED_EDGE_HOSTS 256
!define CREATED_EDGE 512
!define CREATED_FIREFOX_HOSTS 1024
!define CREATED_MOZILLA 2048

; The finish page's text, in the taller text area the page offers: how to add the extension.
!macro NativeHostFinishText
  !define MUI_FINISHPAGE_TEXT "$(^NameDA) has been installed on your computer.$\r$\n$\r$\nChrome, Edge and Firefox need the Kestrand extension: add it from the browser's store, or load the package's extension folder with $\"Load unpacked$\" (Extensions page, Developer mode) or $\"Load Temporary Add-on$\" (about:debugging)."
  !define MUI_FINISHPAGE_TEXT_LARGE
!macroend

; The registrations found before this installation, put back by a rollback (empty: none).
Var OldChromeHost
Var OldEdgeHost
Var OldFirefoxHost

; In: $R0 a text. Out: $R0 with every backslash doubled, as a JSON string holds it. (A Windows
; path holds no double quote or control character, the other characters JSON escapes.) Uses
; $R4 to $R7 only.
Function JsonEscapeBackslashes
  StrCpy $R5 ""
  StrLen $R6 $R0
  StrCpy $R7 0
  ${DoWhile} $R7 < $R6
    StrCpy $R4 $R0 1 $R7
    ${If} $R4 == "\"
      StrCpy $R5 "$R5\\"
    ${Else}
      StrCpy $R5 "$R5$R4"
    ${EndIf}
    IntOp $R7 $R7 + 1
  ${Loop}
  StrCpy $R0 $R5
FunctionEnd

; In: $R1 a file, $R2 its text. Writes the text as UTF-8, which the browsers read (FileWrite would
; write the ANSI code page, and a folder named in other letters would break the manifest).
; Out: error flag set on failure.
Function WriteUtf8File
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R2, i -1, p 0, i 0, p 0, p 0) i .R3'
  System::Alloc $R3
  Pop $R4
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R2, i -1, p R4, i R3, p 0, p 0) i .R3'
  IntOp $R3 $R3 - 1
  ClearErrors
  FileOpen $R5 $R1 w
  ${If} ${Errors}
    System::Free $R4
    Return
  ${EndIf}
  System::Call 'kernel32::WriteFile(p R5, p R4, i R3, *i .R6, p 0) i .R7'
  FileClose $R5
  System::Free $R4
  ${If} $R7 == 0
  ${OrIf} $R6 <> $R3
    SetErrors
  ${EndIf}
FunctionEnd

; In: $R1 the manifest to write, $R8 the key that names the extensions, $R9 their list.
Function StageHostManifest
  StrCpy $R0 "$INSTDIR\${HOST_EXE}"
  Call JsonEscapeBackslashes
  StrCpy $R2 `{$\r$\n  "name": "${NATIVE_HOST_NAME}",$\r$\n  "description": "Kestrand: hands downloads to the Kestrand download manager",$\r$\n  "path": "$R0",$\r$\n  "type": "stdio",$\r$\n  "$R8": [$R9]$\r$\n}$\r$\n`
  Call WriteUtf8File
  ${If} ${Errors}
    SetDetailsPrint both
    !insertmacro Say "Nothing was installed: cannot write $R1."
    SetErrorLevel 2
    Abort
  ${EndIf}
FunctionEnd

!macro NativeHostStage
  SetOutPath "$PLUGINSDIR\stage"
  File "${DIST_DIR}/${HOST_EXE}"
  SetOutPath "$PLUGINSDIR"
  StrCpy $R1 "$PLUGINSDIR\stage\${CHROMIUM_MANIFEST}"
  StrCpy $R8 "allowed_origins"
  StrCpy $R9 `"${CHROMIUM_EXTENSION_ORIGIN}"`
  Call StageHostManifest
  StrCpy $R1 "$PLUGINSDIR\stage\${FIREFOX_MANIFEST}"
  StrCpy $R8 "allowed_extensions"
  StrCpy $R9 `"${FIREFOX_EXTENSION_ID}"`
  Call StageHostManifest
!macroend

!macro NativeHostRemember
  ReadRegStr $OldChromeHost SHCTX "${CHROME_HOSTS_KEY}\${NATIVE_HOST_NAME}" ""
  ReadRegStr $OldEdgeHost SHCTX "${EDGE_HOSTS_KEY}\${NATIVE_HOST_NAME}" ""
  ReadRegStr $OldFirefoxHost SHCTX "${FIREFOX_HOSTS_KEY}\${NATIVE_HOST_NAME}" ""
  ; Also on a re-install: an earlier version may have had no host.
  !insertmacro NoteMissingKey SHCTX "${CHROME_HOSTS_KEY}" ${CREATED_CHROME_HOSTS}
  !insertmacro NoteMissingKey SHCTX "Software\Google\Chrome" ${CREATED_CHROME}
  !insertmacro NoteMissingKey SHCTX "Software\Google" ${CREATED_GOOGLE}
  !insertmacro NoteMissingKey SHCTX "${EDGE_HOSTS_KEY}" ${CREATED_EDGE_HOSTS}
  !insertmacro NoteMissingKey SHCTX "Software\Microsoft\Edge" ${CREATED_EDGE}
  !insertmacro NoteMissingKey SHCTX "${FIREFOX_HOSTS_KEY}" ${CREATED_FIREFOX_HOSTS}
  !insertmacro NoteMissingKey SHCTX "Software\Mozilla" ${CREATED_MOZILLA}
!macroend

!macro NativeHostPlace
  !insertmacro Place "$PLUGINSDIR\stage\${HOST_EXE}" "$INSTDIR\${HOST_EXE}"
  !insertmacro Place "$PLUGINSDIR\stage\${CHROMIUM_MANIFEST}" "$INSTDIR\${CHROMIUM_MANIFEST}"
  !insertmacro Place "$PLUGINSDIR\stage\${FIREFOX_MANIFEST}" "$INSTDIR\${FIREFOX_MANIFEST}"
  !insertmacro WriteValue SHCTX "${CHROME_HOSTS_KEY}\${NATIVE_HOST_NAME}" "" "$INSTDIR\${CHROMIUM_MANIFEST}"
  !insertmacro WriteValue SHCTX "${EDGE_HOSTS_KEY}\${NATIVE_HOST_NAME}" "" "$INSTDIR\${CHROMIUM_MANIFEST}"
  !insertmacro WriteValue SHCTX "${FIREFOX_HOSTS_KEY}\${NATIVE_HOST_NAME}" "" "$INSTDIR\${FIREFOX_MANIFEST}"
  DetailPrint "Registered the connection to today's browsers for Chrome, Edge and Firefox: $RootName\...\NativeMessagingHosts\${NATIVE_HOST_NAME}"
!macroend

!macro NativeHostPutBackOne OLD KEY
  ${If} ${OLD} == ""
    DeleteRegKey SHCTX "${KEY}\${NATIVE_HOST_NAME}"
  ${Else}
    WriteRegStr SHCTX "${KEY}\${NATIVE_HOST_NAME}" "" "${OLD}"
  ${EndIf}
!macroend

!macro NativeHostPutBack
  !insertmacro NativeHostPutBackOne $OldChromeHost "${CHROME_HOSTS_KEY}"
  !insertmacro NativeHostPutBackOne $OldEdgeHost "${EDGE_HOSTS_KEY}"
  !insertmacro NativeHostPutBackOne $OldFirefoxHost "${FIREFOX_HOSTS_KEY}"
!macroend

; Innermost first.
!macro NativeHostRemoveCreatedKeys FLAGS
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_CHROME_HOSTS} SHCTX "${CHROME_HOSTS_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_CHROME} SHCTX "Software\Google\Chrome"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_GOOGLE} SHCTX "Software\Google"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_EDGE_HOSTS} SHCTX "${EDGE_HOSTS_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_EDGE} SHCTX "Software\Microsoft\Edge"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_FIREFOX_HOSTS} SHCTX "${FIREFOX_HOSTS_KEY}"
  !insertmacro RemoveKeyIfCreated ${FLAGS} ${CREATED_MOZILLA} SHCTX "Software\Mozilla"
!macroend

; Inserts MACRO for each of the host's files in FOLDER.
!macro NativeHostForEachFile MACRO FOLDER
  !insertmacro ${MACRO} "${FOLDER}\${HOST_EXE}"
  !insertmacro ${MACRO} "${FOLDER}\${CHROMIUM_MANIFEST}"
  !insertmacro ${MACRO} "${FOLDER}\${FIREFOX_MANIFEST}"
!macroend

; A registration is removed only when it names this installation's manifest: another
; installation (for all users, or for the user) keeps its own.
!macro NativeHostForget KEY MANIFEST
  ReadRegStr $R1 SHCTX "${KEY}\${NATIVE_HOST_NAME}" ""
  ${If} $R1 == "${MANIFEST}"
    DeleteRegKey SHCTX "${KEY}\${NATIVE_HOST_NAME}"
  ${EndIf}
!macroend

!macro NativeHostUninstall
  !insertmacro NativeHostForEachFile DeleteFile "$INSTDIR"
  !insertmacro NativeHostForget "${CHROME_HOSTS_KEY}" "$INSTDIR\${CHROMIUM_MANIFEST}"
  !insertmacro NativeHostForget "${EDGE_HOSTS_KEY}" "$INSTDIR\${CHROMIUM_MANIFEST}"
  !insertmacro NativeHostForget "${FIREFOX_HOSTS_KEY}" "$INSTDIR\${FIREFOX_MANIFEST}"
!macroend
