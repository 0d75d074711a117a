#!/usr/bin/env bash
# startup_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Starts the real fernlight.exe from generated sample installations in a fresh Wine prefix
# of the given arch (32 or 64) and checks the state its window starts in: the Android
# paths, the version boxes against the product keys made here, the add-in and compiler
# gates, the association lists and the seeding of the dbExpress files; an owner value of
# another type; the keyboard focus at start and the tab order. One screenshot per run lands
# in WORKDIR.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"

# Wine's 64-bit reg, which sees the 64-bit view.
reg64() { fl_wine_run "$(fl_wine_for "$FL_ARCH" 64)" reg "$@" >>"$FL_WORK/reg.log" 2>&1 </dev/null; }

# Product keys in the registry view the 32-bit program sees. BDS 8.0 has no RootDir value,
# which must not matter for the box.
fl_reg32 add 'HKLM\SOFTWARE\Embarcadero\BDS\21.0' /v RootDir /t REG_SZ \
  /d 'C:\Program Files (x86)\Embarcadero\Studio\21.0\' /f
fl_reg32 add 'HKLM\SOFTWARE\Embarcadero\BDS\8.0' /f
fl_reg32 add 'HKLM\SOFTWARE\Borland\Delphi\7.0' /v RootDir /t REG_SZ \
  /d 'C:\Program Files (x86)\Borland\Delphi7\' /f
installed=(CheckBoxBackupSydney CheckBoxBackupXE CheckBoxBackup7)
if [ "$FL_ARCH" = 64 ]; then
  # Only in the 64-bit view: counts as absent for a 32-bit program.
  reg64 add 'HKLM\SOFTWARE\Embarcadero\BDS\19.0' /v RootDir /t REG_SZ \
    /d 'C:\Program Files\Embarcadero\Studio\19.0\' /f
  reg64 query 'HKLM\SOFTWARE\Embarcadero\BDS\19.0'
  fl_check "BDS 19.0 key in the 64-bit view (test premise)" "$?" 0
  fl_reg32 query 'HKLM\SOFTWARE\Embarcadero\BDS\19.0'
  fl_check "BDS 19.0 key absent from the 32-bit view (test premise)" "$?" 1
fi
fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' \
  /v RegisteredOwner /t REG_SZ /d '蕨光 Owner' /f
fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' \
  /v RegisteredOrganization /t REG_SZ /d 'Fern & Light "Co"' /f

version_boxes=(CheckBoxBackup13 CheckBoxBackup12 CheckBoxBackup11 CheckBoxBackupSydney
  CheckBoxBackupRio CheckBoxBackupTokyo CheckBoxBackupBerlin CheckBoxBackup10 CheckBoxBackupXE8
  CheckBoxBackupXE7 CheckBoxBackupXE6 CheckBoxBackupXE5 CheckBoxBackupXE4 CheckBoxBackupXE3
  CheckBoxBackupXE2 CheckBoxBackupXE CheckBoxBackup2010 CheckBoxBackup2009 CheckBoxBackup2007
  CheckBoxBackup7 CheckBoxBackup6 CheckBoxBackup5)
delphi_items=(".bdsdeploy(BDS.BDSDEPLOYFile)" ".bdsgroup(BDS.ProjectGroup)"
  ".bdsproj(BDS.ProjectFile)" ".config(BDS.ConfigFile)" ".dfm(BDS.DfmFile)" ".dpk(BDS.DpkFile)"
  ".dpkw(BDS.DpkwFile)" ".dpr(BDS.DprFile)" ".dproj(BDS.DProjFile)" ".fmx(BDS.FmxFile)"
  ".groupproj(BDS.GroupProjFile)" ".lfm(BDS.LfmFile)" ".pas(BDS.PasFile)")
cb_items=(".c(BDS.CFile)" ".cbproj(BDS.CBProjFile)" ".cpp(BDS.CPPFile)" ".h(BDS.HFile)"
  ".hpp(BDS.HPPFile)" ".rc(BDS.RCFile)")

# run NAME LINUX_ROOT WINDOWS_ROOT [sample.sh options]: lays out the sample, starts the
# program from it, dumps its window and closes it again.
run() {
  name=$1 root=$2 FL_ROOT=$2 FL_ROOT_WIN=$3
  shift 3
  echo "--- $name"
  fl_sample "$@" || { FL_FAILED=1; return 1; }
  [ -f "$root/Extra/ConfigOrg/dbxconnections.ini" ] &&
    cp "$root/Extra/ConfigOrg/dbxconnections.ini" "$FL_WORK/$name-configorg-before.ini"
  dump=$FL_WORK/$name.txt
  fl_start_program dump "$(fl_winpath "$dump")" \
    rect "$(fl_winpath "$FL_WORK/$name-rect.txt")"
  fl_check "$name: program started and dumped" "$?" 0
  fl_screenshot "$FL_WORK/$name-rect.txt" "$FL_WORK/$name.png" || echo "(no screenshot)"
  fl_drive attach close
  fl_check "$name: program closed" "$?" 0
}

# check_start EXPECTATIONS... as VAR=VALUE: fp (folder of the program as it shows in
# paths), v (version part after "22."), jdk, ifp, csp, bde, cb, help (1 or 0 each:
# present or enabled), info (the hidden Android diagnostics), dbx (seeded or kept).
check_start() {
  local fp v jdk ifp csp bde cb help info dbx "$@"
  local d=$dump b on
  fl_check "EditSDKPath" "$(fl_field "$d" EditSDKPath text)" \
    "$fp\\Extra\\CatalogRepository\\AndroidSDK-2525-22.$v\\"
  fl_check "EditNDKPath" "$(fl_field "$d" EditNDKPath text)" \
    "$fp\\Extra\\CatalogRepository\\AndroidNDK-21-22.$v\\android-ndk-r21\\"
  if [ "$jdk" = 1 ]; then
    fl_check "EditJDKPath" "$(fl_field "$d" EditJDKPath text)" \
      "$fp\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot\\"
  else
    fl_check "EditJDKPath" "$(fl_field "$d" EditJDKPath text)" ""
  fi
  for b in EditJDKPath EditSDKPath EditNDKPath ButtonJDKPath ButtonSDKPath ButtonNDKPath; do
    fl_check "$b enabled" "$(fl_field "$d" $b enabled)" 1
  done
  fl_check "LabelAndroidInfo" \
    "$(fl_field "$d" LabelAndroidInfo visible)/$(fl_field "$d" LabelAndroidInfo text)" "0/$info"
  fl_check "EditRegOwner" "$(fl_field "$d" EditRegOwner text)" "蕨光 Owner"
  fl_check "EditRegCompany" "$(fl_field "$d" EditRegCompany text)" 'Fern & Light "Co"'

  for b in "${version_boxes[@]}"; do
    on=0
    [[ " ${installed[*]} " == *" $b "* ]] && on=1
    fl_check_box "$d" "$b" "$on" 1 0
  done
  fl_check_box "$d" CheckBoxBackupSystemVar 1 1 1

  fl_check_box "$d" CheckBoxGreenAndroid 1 1 1
  fl_check_box "$d" CheckBoxCheckAndroid 1 1 0
  fl_check_box "$d" CheckBoxCreateLink 1 1 1
  fl_check_box "$d" CheckBoxAllOption 1 1 1
  fl_check_box "$d" CheckBoxExportIDEFixPack "$ifp" 1 "$ifp"
  fl_check_box "$d" CheckBoxExportCompiler "$csp" 1 "$csp"
  fl_check_box "$d" CheckBoxBDE "$bde" 0 "$bde"
  fl_check_box "$d" CheckBoxHelp "$help" 0 "$help"
  fl_check_box "$d" CheckBoxGreenCB "$cb" 0 "$cb"

  fl_check_box "$d" CheckBoxAllFile 1 1 1
  fl_check "CheckListBoxFile" "$(fl_field "$d" CheckListBoxFile enabled) $(
    fl_field "$d" CheckListBoxFile count) $(fl_field "$d" CheckListBoxFile checked)" \
    "1 13 1111111111111"
  local i
  for i in "${!delphi_items[@]}"; do
    fl_check "CheckListBoxFile[$i]" "$(fl_item_text "$d" CheckListBoxFile "$i")" \
      "${delphi_items[$i]}"
  done
  fl_check_box "$d" CheckBoxAllFileCB "$cb" 1 "$cb"
  fl_check "CheckListBoxFileCB" "$(fl_field "$d" CheckListBoxFileCB enabled) $(
    fl_field "$d" CheckListBoxFileCB count) $(fl_field "$d" CheckListBoxFileCB checked)" \
    "$cb 6 $([ "$cb" = 1 ] && echo 111111 || echo 000000)"
  for i in "${!cb_items[@]}"; do
    fl_check "CheckListBoxFileCB[$i]" "$(fl_item_text "$d" CheckListBoxFileCB "$i")" \
      "${cb_items[$i]}"
  done

  fl_check "ComboBoxType" "$(fl_field "$d" ComboBoxType index) $(
    fl_field "$d" ComboBoxType text)" "0 增强方式(支持.Net汉化)"
  fl_check "ComboBoxRestore" "$(fl_field "$d" ComboBoxRestore index) $(
    fl_field "$d" ComboBoxRestore text)" "0 覆盖恢复"
  fl_check "ProgressBar" "$(fl_field "$d" ProgressBar pos)" 0
  local caps=(ButtonGreen:绿化 ButtonUnGreen:卸载 ButtonBackup:备份 ButtonRestore:恢复
    ButtonHelp:帮助 ButtonExit:退出)
  for b in "${caps[@]}"; do
    fl_check "${b%%:*}" "$(fl_field "$d" "${b%%:*}" enabled) $(fl_field "$d" "${b%%:*}" text)" \
      "1 ${b#*:}"
  done

  local org=$root/Extra/ConfigOrg shipped=$root/Extra/dbExpress
  if [ "$dbx" = seeded ]; then
    fl_check_file_same "dbxconnections.ini seeded" "$org/dbxconnections.ini" \
      "$shipped/dbxconnections.ini"
    fl_check_file_same "dbxdrivers.ini seeded" "$org/dbxdrivers.ini" "$shipped/dbxdrivers.ini"
  else
    fl_check_file_same "dbxconnections.ini kept" "$org/dbxconnections.ini" \
      "$FL_WORK/$name-configorg-before.ini"
    fl_check "dbxdrivers.ini not copied" "$([ -e "$org/dbxdrivers.ini" ] && echo copied)" ""
  fi
}

studio="$WINEPREFIX/drive_c/RAD/Studio 11"

# Everything present, the Android SDK and NDK too; no Document Explorer yet.
run full "$studio" 'C:\RAD\Studio 11' --catalog &&
  check_start fp='C:\RAD\Studio 11' v=0.47991.2819 jdk=1 ifp=1 csp=1 bde=1 cb=1 help=0 info= \
    dbx=seeded

# Document Explorer present from here on.
fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\dexplore.exe' /ve \
  /t REG_SZ /d 'C:\Program Files (x86)\Common Files\Microsoft Shared\Help 9\dexplore.exe' /f

# Half of IDEFixPack, no cpp32.exe, no JDK, no BDE, no Android SDK (the NDK's check that
# follows leaves the SDK's message), and an as-shipped dbExpress file kept by an earlier
# start.
run missing "$studio" 'C:\RAD\Studio 11' --catalog \
  --without Extra/CatalogRepository/AndroidSDK-2525-22.0.47991.2819 \
  --without Extra/Experts/IDEFixPack/IDEFixPackStartup.bpl --without bin/cpp32.exe \
  --without 'Extra/Eclipse Adoptium/jdk-11.0.15.10-hotspot' \
  --without 'Extra/Common Files/Borland Shared/BDE/bdeadmin.exe' --configorg-dbx &&
  check_start fp='C:\RAD\Studio 11' v=0.47991.2819 jdk=0 ifp=0 csp=1 bde=0 cb=0 help=1 \
    info='SDK目录不存在！' dbx=kept

# The program in a drive root, without bds.exe (so without a version, and the catalog
# folders are not found), the other half of IDEFixPack, the 32-bit Compiler Speed Pack,
# H2Reg.exe and bcc32.exe.
ln -sfn "$FL_WORK/rdrive" "$WINEPREFIX/dosdevices/r:"
run drive-root "$FL_WORK/rdrive" 'R:' --catalog \
  --without bin/bds.exe --without Extra/Experts/IDEFixPack/IDEFixPack.dll \
  --without Extra/Experts/IDEFixPack/CompilerSpeedPack32.dll --without Help/Doc/H2Reg.exe \
  --without bin/bcc32.exe &&
  check_start fp='R:' v= jdk=1 ifp=0 csp=0 bde=1 cb=0 help=0 info='NDK目录不存在！' \
    dbx=seeded

# An owner value that is not a string: the window still appears, that box stays empty.
fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' /v RegisteredOwner \
  /t REG_DWORD /d 7 /f
run dword-owner "$studio" 'C:\RAD\Studio 11' --catalog &&
  fl_check "dword-owner: EditRegOwner" "$(fl_field "$dump" EditRegOwner text)" "" &&
  fl_check "dword-owner: EditRegCompany" "$(fl_field "$dump" EditRegCompany text)" \
    'Fern & Light "Co"'

# The keyboard: the first key press goes to ButtonGreen, and Tab walks the controls in the
# order of the layout table, group by group, past what is hidden or disabled.
echo "--- keyboard"
fl_start_program focus "$(fl_winpath "$FL_WORK/focus.txt")" \
  tab-walk "$(fl_winpath "$FL_WORK/tabs.txt")" close
fl_check "keyboard: driven" "$?" 0
fl_check "focus at start" "$(cat "$FL_WORK/focus.txt")" ButtonGreen
# Reading order: a box on a group's top edge comes before what the group holds.
tab_order=(ButtonUnGreen ButtonBackup ButtonRestore ButtonHelp ButtonExit
  CheckBoxAllFile CheckListBoxFile
  CheckBoxAllOption CheckBoxGreenAndroid CheckBoxExportIDEFixPack CheckBoxExportCompiler
  CheckBoxCreateLink EditRegOwner EditRegCompany ComboBoxType
  CheckBoxCheckAndroid
  EditJDKPath ButtonJDKPath EditSDKPath ButtonSDKPath EditNDKPath ButtonNDKPath
  CheckBoxAllFileCB CheckListBoxFileCB
  CheckBoxBackupSystemVar CheckBoxAllBackup "${installed[@]}"
  ComboBoxRestore ButtonGreen)
fl_check "tab order" "$(tr '\n' ' ' <"$FL_WORK/tabs.txt")" "${tab_order[*]} "

# The open dialog of a restore offers no read-only box (chx1).
fl_start_program click ButtonRestore \
  dialog-item 1040 "$(fl_winpath "$FL_WORK/readonly.txt")" press 2 close
fl_check "open dialog: driven" "$?" 0
fl_check "open dialog: read-only box" "$(cat "$FL_WORK/readonly.txt")" hidden

fl_e2e_result
