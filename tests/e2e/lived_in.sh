# Shared by lived_in_test.sh and demo.sh: a prefix that looks used before Fernlight greens
# it. Needs lib.sh and green_lib.sh, with fl_green_setup done (FL_ROOT, WINEPREFIX).

# fl_seed_lived_in: older versions' settings, another RAD Studio version's machine and user
# keys and its associations, a font of the same name as one greening copies (other bytes)
# with its entry, another product's gds32.dll, and the like a used machine holds.
fl_seed_lived_in() {
  local sw=Software win=$WINEPREFIX/drive_c/windows sys=system32
  if [ "$FL_ARCH" = 64 ]; then
    sw=Software\\Wow6432Node
    sys=syswow64
  fi
  # Delphi 5, 7 and RAD Studio 2007, under the tree the launcher's removal text names.
  fl_reg32 add 'HKCU\Software\Borland\Delphi\5.0\Globals' /v ForceDefaultLayout /d False /f
  fl_reg32 add 'HKCU\Software\Borland\Delphi\7.0\Library' /v 'Search Path' \
    /d '$(DELPHI)\Lib;$(DELPHI)\Bin' /f
  fl_reg32 add 'HKCU\Software\Borland\BDS\5.0\Globals' /v Count /t REG_DWORD /d 5 /f
  # RAD Studio 10.4 beside it: machine and user keys.
  fl_reg32 add "HKLM\\$sw\\Embarcadero\\BDS\\21.0" /v RootDir /d 'C:\RAD\Studio104\' /f
  fl_reg32 add "HKLM\\$sw\\Embarcadero\\BDS\\21.0" /v App /d 'C:\RAD\Studio104\bin\bds.exe' /f
  fl_reg32 add 'HKCU\Software\Embarcadero\BDS\21.0\Globals' /v Theme /d Mountain /f
  fl_reg32 add 'HKCU\Software\Embarcadero\BDS\21.0\Library\Win32' /v 'Search Path' \
    /d 'C:\Components\lib' /f
  fl_reg32 add "HKLM\\$sw\\Embarcadero\\Borland Shared\\BDE" /v CONFIGFILE01 \
    /d 'C:\Program Files (x86)\Common Files\Borland Shared\BDE\IDAPI.CFG' /f
  fl_reg32 add "HKLM\\$sw\\Embarcadero\\Locales" /v 'C:\RAD\Studio104\bin\bds.exe' /d ENU /f
  fl_reg32 add 'HKCU\Software\Embarcadero\Locales' /v 'C:\RAD\Studio104\bin\bds.exe' /d DEU /f
  fl_reg32 add "HKLM\\$sw\\Embarcadero\\InterBase\\Servers\\ib2017" /v RootDirectory \
    /d 'C:\Program Files\Embarcadero\InterBase\' /f
  fl_reg32 add 'HKLM\Software\Embarcadero\InterBase\Servers\ib2017' /v Port /t REG_DWORD /d 3050 /f
  # 10.4's associations for some of the nineteen types, and a user's own choice.
  local e
  for e in pas dpr dproj; do
    fl_reg32 add "HKLM\\Software\\Classes\\.$e" /ve /d "BDS.${e^}File.21" /f
    fl_reg32 add "HKLM\\Software\\Classes\\BDS.${e^}File.21\\Shell\\Open\\Command" /ve \
      /d '"C:\RAD\Studio104\bin\bds.exe" -pDelphi "%1"' /f
  done
  fl_reg32 add 'HKLM\Software\Classes\BDS.PasFile' /ve /d 'Delphi Source File (10.4)' /f
  fl_reg32 add 'HKCU\Software\Classes\.pas' /ve /d 'my.editor' /f
  fl_reg32 add 'HKCR\BDS.pas' /ve /d 'an old association' /f
  # A font of the same name as one greening copies, with other bytes and its entry, and a
  # font the removal masks would match that greening never copied.
  printf 'the user'"'"'s own Hack Bold, another version\r\n' >"$win/Fonts/Hack-Bold.ttf"
  printf 'a Roboto the user installed\r\n' >"$win/Fonts/Roboto-Thin.ttf"
  fl_reg32 add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
    /v 'Hack-Bold (TrueType)' /d 'Hack-Bold.ttf' /f
  fl_reg32 add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
    /v 'Roboto Thin (TrueType)' /d 'Roboto-Thin.ttf' /f
  # Another product's InterBase client in the system folder.
  printf 'gds32.dll of another product\r\n' >"$win/$sys/gds32.dll"
  # 10.4's public documents, and a shortcut of the user's named as one of greening's.
  mkdir -p "$WINEPREFIX/drive_c/users/Public/Documents/Embarcadero/Studio/21.0/Styles"
  printf 'a 10.4 style\r\n' >"$WINEPREFIX/drive_c/users/Public/Documents/Embarcadero/Studio/21.0/Styles/Old.vsf"
  printf 'the user'"'"'s own shortcut\r\n' >"$(fl_desktop)/RAD Studio 11.lnk"
  fl_reg32 add 'HKCU\Environment' /v PATH /d 'C:\Components\bin' /f
}
