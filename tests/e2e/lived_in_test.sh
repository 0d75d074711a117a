#!/usr/bin/env bash
# lived_in_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# On a prefix that looks used (lived_in.sh), ungreening gives the machine back as greening
# found it. The whole registry and drive C: are compared with the state before greening
# (residue.sh) after each of:
#   1. green, green again, ungreen (and ungreen once more);
#   2. greening killed during the registry import, then ungreen;
#   3. greening killed during registration, a greening that completes, then ungreen;
#   4. green, the IDE writes its user settings, ungreen: the settings are in a backup file in
#      the protected folder that the message names, and a fresh restore of it through the
#      window gives them back.
# What may differ is listed in lived-in-expected.txt, each entry with its reason.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
. "$(dirname "$0")/lived_in.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
fl_seed_lived_in
residue=$FL_E2E_HERE/residue.sh
records=$WINEPREFIX/drive_c/ProgramData/FernlightProtected/records
# The protected folder, where ungreening keeps its backup of the user's settings.
kept=$WINEPREFIX/drive_c/ProgramData/FernlightProtected
kept_win='C:\ProgramData\FernlightProtected'
wf() { fl_winpath "$FL_WORK/$1"; }

# The first start keeps the reference copies in Extra\ConfigOrg before the machine is
# pictured.
fl_start_program close
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/before"
fl_check "premise: the seeded state is there" "$(fl_reg_value "$FL_WORK/before.reg" \
  'HKCU\Software\Borland\Delphi\7.0\Library' 'Search Path') $(grep -c \
  '^file windows/Fonts/Hack-Bold.ttf ' "$FL_WORK/before.files")" 'sz:$(DELPHI)\Lib;$(DELPHI)\Bin 1'

# same_as_before NAME: the machine now against the picture before greening.
same_as_before() {
  local name=$1
  bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/$name"
  bash "$residue" diff "$FL_WORK/before" "$FL_WORK/$name" >"$FL_WORK/$name-diff.txt"
  if bash "$residue" check "$FL_WORK/$name-diff.txt" "$FL_E2E_HERE/lived-in-expected.txt" \
    >"$FL_WORK/$name-check.txt"; then
    echo "ok    $name: registry and files as before greening ($(wc -l <"$FL_WORK/$name-diff.txt") lines, all listed)"
  else
    echo "FAIL  $name: differs from the machine before greening:"
    sed 's/^/      /' "$FL_WORK/$name-check.txt" | head -40
    FL_FAILED=1
  fi
  fl_check "$name: no record left" "$(ls "$records" 2>/dev/null | wc -l)" 0
}

green_ok() { # NAME
  fl_click_through "$1" ButtonGreen
  fl_check "$1: clicked through" "$?" 0
  fl_check_message "$1" "$FL_GREEN_DONE"
}

ungreen_ok() { # NAME
  fl_click_through "$1" ButtonUnGreen
  fl_check "$1: clicked through" "$?" 0
  fl_check "$1: success message" "$(grep -c '卸载成功！' "$FL_WORK/$1-msg.txt")" 1
}

# green_killed NAME TOOL: greening started through the window with TOOL held at a gate
# (after its work, when it passes on to the real one), the prefix's processes killed while it
# waits there.
green_killed() {
  local name=$1 tool=$2 gate=$FL_WORK/gate-$2
  rm -f "$gate".*
  fl_folder_no "$name"
  FL_TOOL_GATE="$tool=$(wf "gate-$tool")" fl_start_program timeout 600000 \
    click ButtonGreen "${FL_NO[@]}" message "$(wf "$name-msg.txt")" press OK close &
  local driver=$!
  fl_wait_until "$driver" test -e "$gate.waiting"
  fl_check "$name: $tool waits at its gate" "$([ -e "$gate.waiting" ] && echo yes)" yes
  WINEPREFIX=$WINEPREFIX wineserver -k
  wait "$driver" 2>/dev/null
  WINEPREFIX=$WINEPREFIX wineserver -w
  fl_check "$name: greening did not finish" "$([ -s "$FL_WORK/$name-msg.txt" ] && echo finished)" ""
  fl_check "$name: a complete record was left, no part-written one" \
    "$(ls "$records" 2>/dev/null | grep -c '\.state$') $(ls "$records" 2>/dev/null | grep -c '\.part$')" \
    "1 0"
}

# ---- 1. green, green again, ungreen, ungreen again
green_ok green1
fl_check "green 1: one record kept for the folder" "$(ls "$records" | grep -c '\.state$')" 1
cp "$records"/*.state "$FL_WORK/record-1"
fl_reg_snapshot "$FL_WORK/reg-green1.txt"
fl_check "premise: greening changed the seeded state" \
  "$(fl_reg_value "$FL_WORK/reg-green1.txt" 'HKLM\Software\Classes\.pas' @)" 'sz:BDS.PasFile'
green_ok green2
fl_check "green 2: the first record kept as it was" "$(cmp -s "$records"/*.state \
  "$FL_WORK/record-1" && echo same)" same
ungreen_ok ungreen1
same_as_before round1
fl_check "seeded font back byte for byte" "$(tr -d '\r' <"$WINEPREFIX/drive_c/windows/Fonts/Hack-Bold.ttf")" \
  "the user's own Hack Bold, another version"
# A second ungreening finds the folder no longer greened (the record was put back and the
# mark is gone): it refuses, runs nothing and changes nothing.
rm -f "$FL_TOOL_LOG_FILE"
fl_start_program timeout 600000 click ButtonUnGreen message "$(wf ungreen1b-msg.txt)" press OK close
fl_check "ungreen1b: clicked through" "$?" 0
fl_check_message ungreen1b "“$FL_ROOT_WIN”没有被本程序绿化过：注册表中没有它的绿化标记（HKEY_LOCAL_MACHINE\\SOFTWARE\\Fernlight\\Greened），也没有早期版本的绿化记录。卸载没有做任何更改。" error
fl_check "ungreen1b: no outside command ran" "$([ -s "$FL_TOOL_LOG_FILE" ] && echo ran)" ""
same_as_before round1-twice

# ---- 2. killed during the registry import
rm -f "$FL_TOOL_LOG_FILE"
# The registry editor the program runs is a stand-in that has the real one import the file
# and then waits: the program is killed with the import done and its step not yet over.
editor=$WINEPREFIX/drive_c/windows/regedit.exe
[ -e "$FL_LIB32/regedit.exe" ] && editor=$FL_LIB32/regedit.exe
real_editor=${editor%/*}/fl-regedit-real.exe
mv "$editor" "$real_editor"
cp "$FL_BIN/fl_recorder.exe" "$editor"
# Wine would start its built-in editor whatever the file holds; this run takes the file.
overrides=$WINEDLLOVERRIDES
export WINEDLLOVERRIDES="$overrides;regedit.exe=n"
FL_TOOL_PASS="regedit.exe=$(fl_winpath "$real_editor")" green_killed killed-import regedit.exe
export WINEDLLOVERRIDES=$overrides
mv -f "$real_editor" "$editor"
fl_reg_snapshot "$FL_WORK/reg-killed-import.txt"
fl_check "killed-import: one import run, its keys written" "$(grep -c '^regedit\.exe' \
  "$FL_TOOL_LOG_FILE") $(fl_reg_has "$FL_WORK/reg-killed-import.txt" \
  "HKLM\\$FL_SW\\Embarcadero\\BDS\\22.0")" "1 yes"
ungreen_ok ungreen2
same_as_before round2

# ---- 3. killed during registration, then a greening that completes
green_killed killed-register tregsvr.exe
green_ok green3
ungreen_ok ungreen3
same_as_before round3

# ---- 4. the IDE's user settings: backed up before ungreening removes them
green_ok green4
u='HKCU\Software\Embarcadero\BDS\22.0'
fl_reg32 add "$u\\Globals" /v ForceDefaultLayout /d False /f
LC_ALL=C.UTF-8 fl_reg32 add "$u\\Globals" /v 'Path "q" \ b' /d 'C:\a\"b"\蕨光' /f
fl_reg32 add "$u\\Globals" /v Count /t REG_DWORD /d 4294967295 /f
fl_reg32 add "$u\\Globals" /v Blob /t REG_BINARY /d 000102fffe /f
fl_reg32 add "$u\\Globals" /v Multi /t REG_MULTI_SZ /d 'one\0two' /f
fl_reg32 add "$u\\Library\\Win32" /v 'Search Path' /d 'C:\Components\Lib;$(BDSLIB)' /f
fl_reg32 add "$u\\Known Packages" /v 'C:\Components\my.bpl' /d 'My Components' /f
fl_reg32 add 'HKCU\Software\Embarcadero\elaunch\22.0' /v LastPersonality /d Delphi /f
branch() {
  fl_reg_snapshot "$FL_WORK/reg-now.txt"
  grep -iE '^HKCU\\Software\\Embarcadero\\(BDS\\22\.0|elaunch\\22\.0)' "$FL_WORK/reg-now.txt"
}
branch >"$FL_WORK/settings-before.txt"
fl_check "premise: the IDE's and the launcher's settings are there" \
  "$(grep -c $'\t' "$FL_WORK/settings-before.txt")" 8
ungreen_ok ungreen4
backup=$(ls "$kept" | grep '^卸载前备份-.*-RAD Studio 11\.reg$')
fl_check "ungreen 4: one backup of the settings in the protected folder" \
  "$(printf '%s' "$backup" | grep -c .)" 1
fl_check "ungreen 4: none in the program folder" "$(ls "$FL_ROOT" | grep -c '^卸载前备份')" 0
fl_check "ungreen 4: the message names it" \
  "$(grep -cF "$kept_win\\$backup" "$FL_WORK/ungreen4-msg.txt")" 1
fl_check "ungreen 4: the launcher's keys in the same file" "$(ls "$kept" | grep -c '^卸载前备份-') $(
  iconv -f UTF-16LE -t UTF-8 "$kept/$backup" | grep -c '^\[HKEY_CURRENT_USER\\Software\\Embarcadero\\elaunch\\22\.0\]')" "1 1"
same_as_before round4
fl_start_program select-combo ComboBoxRestore 1 \
  click ButtonRestore file-dialog "$kept_win\\$backup" message "$(wf restore-question.txt)" \
  press 6 message "$(wf restore-msg.txt)" press OK close
fl_check "restore through the window" "$?" 0
fl_check "restore message" "$(grep -c '^text="恢复完毕！"' "$FL_WORK/restore-msg.txt")" 1
branch >"$FL_WORK/settings-after.txt"
if cmp -s "$FL_WORK/settings-before.txt" "$FL_WORK/settings-after.txt"; then
  fl_check "restored settings value for value" same same
else
  fl_check "restored settings value for value" "$(diff "$FL_WORK/settings-before.txt" \
    "$FL_WORK/settings-after.txt" | head -n 8)" same
fi

fl_e2e_result
