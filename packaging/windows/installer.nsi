; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer, made with makensis: per user (no administrator
; rights), into %LOCALAPPDATA%\Programs\dds-lf-exciter, a Start-menu folder
; with Pelmar's window, VALDRIM opened in a console and the uninstaller, an entry in the
; user's list of installed programs. makensis is given /DVERSION, /DSTAGE (the
; folder laid out as the zip has it) and /DOUTFILE.
Target amd64-unicode   ; a 64-bit installer for the 64-bit program (Unicode)
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "DDS LF exciter"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dds-lf-exciter"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\dds-lf-exciter"
InstallDirRegKey HKCU "Software\dds-lf-exciter" "InstallDir"
ShowInstDetails show

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}/COPYING.txt"

Section "Pelmar and VALDRIM"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\dds-lf-exciter" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; VALDRIM in a console of its own, started in the user's folder so that the
  ; station folder rule finds %APPDATA%\dds-lf-exciter; a start-up failure
  ; stays on the screen until a key is pressed.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  SetOutPath "$PROFILE"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Pelmar.lnk" "$INSTDIR\pelmar.exe" "" "$INSTDIR\pelmar.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VALDRIM.lnk" "$SYSDIR\cmd.exe" '/c ""$INSTDIR\valdrim.exe" || pause"' "$INSTDIR\valdrim.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VALDRIM for Windows (read me).lnk" "$INSTDIR\README-Windows.txt"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}\Pelmar.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\VALDRIM.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\VALDRIM for Windows (read me).lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  ; The program's own files only: the station folder under %APPDATA% is the user's.
  RMDir /r "$INSTDIR\example"
  Delete "$INSTDIR\pelmar.exe"
  Delete "$INSTDIR\valdrim.exe"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\COPYING.txt"
  Delete "$INSTDIR\VALDRIM.TXT"
  Delete "$INSTDIR\SCRIPT.TXT"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\dds-lf-exciter"
SectionEnd
