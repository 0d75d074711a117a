#!/usr/bin/env bash
# shared_machine_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# A machine that several people use. Ungreening a folder that was never greened refuses and
# changes nothing. A genuine record of this folder, taken on a machine where the .dpr
# command was a user's own program and gds32.dll the user's own, and planted where records
# lie before an administrator greens, changes nothing that ungreening writes: green then
# ungreen gives the machine back, the planted files stay where they were. The same record
# swapped in after greening is set aside, kept, and not replayed. With the record removed,
# ungreening asks, and then leaves another InterBase version's key, Borland Shared and a
# user's shortcut in place.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
wf() { fl_winpath "$FL_WORK/$1"; }
sw=$FL_SW
c=$WINEPREFIX/drive_c
protected=$c/ProgramData/FernlightProtected
records=$protected/records
cmdkey="HKLM\\$sw\\Classes\\BDS.DprFile\\Shell\\Open\\Command"
users_program='"C:\Users\Public\mine.exe" "%1"'
dpr_command() { fl_reg_value "$1" "$cmdkey" @; }
ungreen_msg() { # NAME: the final message of an ungreen run in NAME-msg.txt
  fl_check "$1: success" "$(grep -c '卸载成功！' "$FL_WORK/$1-msg.txt" 2>/dev/null)" 1
}
ungreen_asked() { # NAME: ungreen, answer the question with Yes; NAME-question.txt, NAME-msg.txt
  fl_folder_no "$1"
  fl_start_program timeout 600000 click ButtonUnGreen message "$(wf "$1-question.txt")" press 6 \
    "${FL_NO[@]}" message "$(wf "$1-msg.txt")" press OK close
  fl_check "$1: clicked through" "$?" 0
  fl_check "$1: asked first, no record found" \
    "$(grep -c 'text="没有找到可信的绿化前记录。' "$FL_WORK/$1-question.txt" 2>/dev/null)" 1
}

# ---- 1. never greened: refused, nothing changed
fl_start_program close
fl_reg_snapshot "$FL_WORK/reg-fresh.txt"
cp -a "$FL_ROOT" "$FL_WORK/root-fresh"
rm -f "$FL_TOOL_LOG_FILE"
fl_start_program timeout 600000 click ButtonUnGreen message "$(wf never-msg.txt)" press OK close
fl_check "never greened: clicked through" "$?" 0
fl_check_message never "“$FL_ROOT_WIN”没有被本程序绿化过：注册表中没有它的绿化标记（HKEY_LOCAL_MACHINE\\SOFTWARE\\Fernlight\\Greened），也没有早期版本的绿化记录。卸载没有做任何更改。" error
fl_reg_snapshot "$FL_WORK/reg-never.txt"
fl_check_unchanged "never greened" "unchanged" "$FL_WORK/reg-fresh.txt" "$FL_WORK/reg-never.txt" \
  "$FL_WORK/root-fresh"
fl_check "never greened: no outside command ran" "$([ -s "$FL_TOOL_LOG_FILE" ] && echo ran)" ""

# ---- 2. a genuine record of a machine where the user's own things stood
# Taken for real: the user's command and DLL in place, greened, the record kept, ungreened,
# and the user's things taken away again.
fl_reg32 add "$cmdkey" /ve /d "$users_program" /f
printf "the user's own gds32\r\n" >"$FL_LIB32/gds32.dll"
fl_click_through evil-green ButtonGreen
fl_check "premise: a record taken with the user's things" "$(ls "$records" | grep -c '\.state$')" 1
cp "$records"/*.state "$FL_WORK/planted.state"
fl_click_through evil-ungreen ButtonUnGreen
ungreen_msg evil-ungreen
fl_reg_snapshot "$FL_WORK/reg-evil.txt"
fl_check "premise: that record puts the user's command back" "$(dpr_command "$FL_WORK/reg-evil.txt")" \
  "sz:$users_program"
fl_reg32 delete "HKLM\\$sw\\Classes\\BDS.DprFile" /f
rm -f "$FL_LIB32/gds32.dll"
fl_reg_snapshot "$FL_WORK/reg-before.txt"
fl_check "premise: the machine is clean again" "$(dpr_command "$FL_WORK/reg-before.txt") $(
  [ -e "$FL_LIB32/gds32.dll" ] && echo dll)" "<none> "
cp -a "$FL_ROOT" "$FL_WORK/root-before"

# Planted where records lie, and where earlier versions kept them, before greening.
mkdir -p "$records" "$c/ProgramData/Fernlight"
cp "$FL_WORK/planted.state" "$records/"
planted_name=$(basename "$(ls "$records"/*.state)")
cp "$FL_WORK/planted.state" "$c/ProgramData/Fernlight/"
fl_click_through green2 ButtonGreen
fl_check_message green2 "$FL_GREEN_DONE"
fl_click_through ungreen2 ButtonUnGreen
ungreen_msg ungreen2
fl_reg_snapshot "$FL_WORK/reg-ungreen2.txt"
fl_check "planted before: the user's command not written" "$(dpr_command "$FL_WORK/reg-ungreen2.txt")" "<none>"
fl_check_gone "planted before: the user's DLL not written" "$FL_LIB32/gds32.dll"
fl_check_unchanged "planted before: green then ungreen" "as before greening" \
  "$FL_WORK/reg-before.txt" "$FL_WORK/reg-ungreen2.txt" "$FL_WORK/root-before"
fl_check_file_same "planted before: the planted record kept as it was" "$records/$planted_name" \
  "$FL_WORK/planted.state"
fl_check_file_same "planted before: the record in the old place kept" \
  "$c/ProgramData/Fernlight/$planted_name" "$FL_WORK/planted.state"

# ---- 3. the same record swapped in after greening: set aside, kept, not replayed
fl_click_through green3 ButtonGreen
fl_check_message green3 "$FL_GREEN_DONE"
own=$(ls "$records" | grep '\.state$' | grep -vxF "$planted_name")
fl_check "green 3: a record of its own beside the planted one" "$(printf '%s\n' "$own" | grep -c .)" 1
cp "$FL_WORK/planted.state" "$records/$own"
ungreen_asked ungreen3
fl_check "ungreen 3: the question names the digest that does not agree" \
  "$(grep -c 'SHA-256不符' "$FL_WORK/ungreen3-question.txt")" 1
ungreen_msg ungreen3
fl_check "ungreen 3: the message names where the record went" \
  "$(grep -cF "$own.untrusted" "$FL_WORK/ungreen3-msg.txt")" 1
fl_check_file_same "ungreen 3: the swapped record kept aside" "$records/$own.untrusted" \
  "$FL_WORK/planted.state"
fl_reg_snapshot "$FL_WORK/reg-ungreen3.txt"
fl_check "ungreen 3: the user's command not written" "$(dpr_command "$FL_WORK/reg-ungreen3.txt")" "<none>"
fl_check_gone "ungreen 3: the user's DLL not written" "$FL_LIB32/gds32.dll"

# ---- 4. the record removed: asks, then leaves what others own
ib="HKLM\\$sw\\Embarcadero\\InterBase\\Servers\\gds_db2017"
bs="HKLM\\$sw\\Embarcadero\\Borland Shared\\BDE"
fl_reg32 add "$ib" /v RootDirectory /d 'C:\Program Files\Embarcadero\InterBase2017' /f
fl_reg32 add "$bs" /v DLLPATH /d 'C:\Program Files (x86)\Common Files\Borland Shared\BDE' /f
fl_click_through green4 ButtonGreen
fl_check_message green4 "$FL_GREEN_DONE"
# After greening the user puts a shortcut of his own under one of greening's names.
printf "the user's own shortcut\r\n" >"$(fl_desktop)/Delphi 11.lnk"
own4=$(ls "$records" | grep '\.state$' | grep -vxF "$planted_name")
rm -f "$records/$own4"
ungreen_asked ungreen4
fl_check "ungreen 4: the question says what goes and what stays" \
  "$(grep -c 'InterBase、Borland Shared等共享的注册表项' "$FL_WORK/ungreen4-question.txt")" 1
ungreen_msg ungreen4
fl_reg_snapshot "$FL_WORK/reg-ungreen4.txt"
fl_check "ungreen 4: another InterBase version's key in place" \
  "$(fl_reg_value "$FL_WORK/reg-ungreen4.txt" "$ib" RootDirectory)" \
  'sz:C:\Program Files\Embarcadero\InterBase2017'
fl_check "ungreen 4: Borland Shared in place" "$(fl_reg_value "$FL_WORK/reg-ungreen4.txt" "$bs" DLLPATH)" \
  'sz:C:\Program Files (x86)\Common Files\Borland Shared\BDE'
fl_check "ungreen 4: the user's shortcut in place" \
  "$(tr -d '\r' <"$(fl_desktop)/Delphi 11.lnk" 2>/dev/null)" "the user's own shortcut"
fl_check "ungreen 4: this folder's version key no longer leads here" \
  "$(fl_reg_value "$FL_WORK/reg-ungreen4.txt" "HKLM\\$sw\\Embarcadero\\BDS\\22.0" RootDir)" "<none>"
fl_check "ungreen 4: the mark is gone" "$(grep -ci '^HKLM\\Software\\Fernlight\\Greened' \
  "$FL_WORK/reg-ungreen4.txt")" 0

fl_e2e_result
