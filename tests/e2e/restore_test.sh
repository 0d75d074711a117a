#!/usr/bin/env bash
# restore_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Restore that a picked file cannot turn against the user, through the real window against
# Wine's registry and regedit: a key name holding CR LF is left out of the backup, counted
# in its message and never reaches HKLM; files reaching outside their version's branch are
# refused in both modes with the whole registry unchanged, as is a file cut short inside a
# line (its message names the file and the line); an import that falls short of the file in
# fresh mode leaves the registry exactly as it was, its safety copy kept in the protected
# folder and named; a file saved by Notepad and a REGEDIT4 file in a Chinese ANSI code page
# bring their values back.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"
fl_sample --catalog || exit 1
root=$FL_ROOT
# Safety copies are kept in the protected folder, where no ordinary user can change one.
kept=$WINEPREFIX/drive_c/ProgramData/FernlightProtected
kept_win='C:\ProgramData\FernlightProtected'
out=$WINEPREFIX/drive_c/backup
mkdir -p "$out"
w() { fl_winpath "$FL_WORK/$1"; }
wine_quiet() { LC_ALL=C.UTF-8 fl_wine "$@" </dev/null >>"$FL_WORK/reg.log" 2>&1; }
message() { # FILE: "icon|text" of a message dump
  printf '%s|%s' "$(sed -n '1s/.* icon=//p' "$1")" "$(sed -n '2s/^text="\(.*\)"$/\1/p' "$1")"
}
# UTF-8 lines on standard input as a registry file: UTF-16 with its mark, CR LF line ends.
utf16() { { printf '\xff\xfe'; sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } >"$1"; }
text() { iconv -f UTF-16LE -t UTF-8 "$1" | sed '1s/^\xEF\xBB\xBF//' | tr -d '\r'; }
# The lines two registry snapshots differ in; Wine rewrites its display class key on its own.
changes() {
  diff "$1" "$2" | grep '^[<>]' |
    grep -vE '^[<>] HKLM\\System\\CurrentControlSet\\Control\\Class\\\{4D36E968-E325-11CE-BFC1-08002BE10318\}'
}
# The message of a refused restore: FILE LINE FOUND EXPECTED, as a message dump shows it.
refusal() {
  printf 'error|不能恢复，未做任何更改。\\r\\n文件：%s\\r\\n第%s行：%s\\r\\n应为：%s' \
    "$(fl_winpath "$1")" "$2" "$3" "$4"
}
in22='RAD Studio 11的设置之内的项：[HKEY_CURRENT_USER\Software\Embarcadero\BDS\22.0]、[HKEY_CURRENT_USER\Software\Embarcadero\elaunch\22.0]、[HKEY_CURRENT_USER\Software\Embarcadero\ETM\28.0] 或其下的项'
restore() { # MODE FILE DUMP [yes]: one restore through the window, its message answered;
  # with yes, the question a fresh restore asks before it deletes is answered Yes first
  local yes=()
  [ "${4:-}" = yes ] && yes=(message "$(w "$3.question")" press 6)
  fl_drive attach select-combo ComboBoxRestore "$1" click ButtonRestore \
    file-dialog "$(fl_winpath "$2")" "${yes[@]}" message "$(w "$3")" press "${ok_button:-OK}"
}

v22='Software\Embarcadero\BDS\22.0'
# RAD Studio 11 counts as installed (its box is enabled) without a folder to copy layouts to.
wine_quiet reg add 'HKLM\SOFTWARE\Embarcadero\BDS\22.0' /f
{
  echo 'Windows Registry Editor Version 5.00'
  echo
  echo "[HKEY_CURRENT_USER\\$v22\\Globals]"
  echo '"ForceDefaultLayout"="False"'
  echo '"Count"=dword:00000007'
  echo "[HKEY_CURRENT_USER\\$v22\\ToolsCache]"
  echo '"Stale"="a cache the safety copy must hold too"'
  echo "[HKEY_CURRENT_USER\\$v22\\Known Packages]"
  for i in $(seq 1 40); do echo "\"C:\\\\Packages\\\\pkg$i.bpl\"=\"Package number $i\""; done
  echo '[HKEY_CURRENT_USER\Software\Embarcadero\BDS\21.0\Globals]'
  echo '"Keep"="21"'
} | utf16 "$FL_WORK/setup.reg"
wine_quiet regedit /s "$(w setup.reg)"
# Any unelevated process can make such a key; written as it is, its name would end the key
# line and begin one of HKLM.
planted="$v22\\x\\r\\n[HKEY_LOCAL_MACHINE\\Software\\FernlightPlanted"
wine_quiet "$FL_BIN/fl_regname.exe" add "$planted" v planted
fl_check "planted key made" "$?" 0
hklm_planted() {
  wine_quiet reg query 'HKLM\Software\FernlightPlanted' && echo there || echo absent
}

# ---- backup: the planted key is left out and counted
fl_start_program \
  click CheckBoxBackupSystemVar click CheckBoxBackup11 click ButtonBackup \
  file-dialog 'C:\backup\b.reg' message "$(w backup-message.txt)" press OK
fl_check "backup through the window" "$?" 0
fl_check "backup message counts what was left out" "$(message "$FL_WORK/backup-message.txt")" \
  'error|备份未能完整完成：有1项的名称含换行符或空字符，注册表文件无法记录，已略去。第一项：HKEY_CURRENT_USER\Software\Embarcadero\BDS\22.0\x<CR><LF>[HKEY_LOCAL_MACHINE\n已写入：\nC:\backup\b-RAD Studio 11.reg'
f="$out/b-RAD Studio 11.reg"
fl_check "no HKLM line in the backup" "$(text "$f" | grep -c 'HKEY_LOCAL_MACHINE')" 0
fl_check "the branch's values are in the backup" "$(text "$f" | grep -c 'Package number')" 40

restore 0 "$f" overwrite-message.txt
fl_check "overwrite restore" "$(message "$FL_WORK/overwrite-message.txt")" 'information|恢复完毕！'
fl_check "HKLM untouched after the overwrite restore" "$(hklm_planted)" absent
restore 1 "$f" fresh-planted-message.txt yes
fl_check "fresh restore refuses to delete what it cannot copy" \
  "$(message "$FL_WORK/fresh-planted-message.txt")" \
  'error|现有的RAD Studio 11设置无法完整备份（有1项的名称含换行符或空字符，第一项：HKEY_CURRENT_USER\Software\Embarcadero\BDS\22.0\x<CR><LF>[HKEY_LOCAL_MACHINE），为免丢失，全新恢复已取消，未做任何更改。'
wine_quiet "$FL_BIN/fl_regname.exe" delete "$v22\\x\\r\\n[HKEY_LOCAL_MACHINE"
fl_check "planted key removed" "$?" 0
restore 1 "$f" fresh-message.txt yes
fl_check "fresh restore" "$(message "$FL_WORK/fresh-message.txt")" 'information|恢复完毕！'
fl_check "HKLM untouched after the fresh restore" "$(hklm_planted)" absent
fl_check "no safety file left after a verified restore" \
  "$(ls "$root" | grep -c '\.reg$') $(ls "$kept" | grep -c '\.reg$')" "0 0"
fl_drive attach close
fl_check "program closed" "$?" 0
# The IDE makes its caches again; a fresh restore's safety copy must hold them.
wine_quiet reg add "HKCU\\$v22\\ToolsCache" /v Stale /t REG_SZ /d 'made again' /f

# ---- files reaching outside the branch: refused in both modes, nothing changed
text "$f" >"$FL_WORK/base.txt"
extra=$(($(wc -l <"$FL_WORK/base.txt") + 2))
{
  cat "$FL_WORK/base.txt"
  printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\n'
  printf '"FernlightRun"="C:\\\\evil.exe"\n'
} | utf16 "$out/hklm.reg"
{
  cat "$FL_WORK/base.txt"
  printf '\n[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\n'
} | utf16 "$out/delete.reg"
{
  cat "$FL_WORK/base.txt"
  printf '\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0\\Planted]\n"v"="1"\n'
} | utf16 "$out/other.reg"
declare -A refused=(
  [hklm]='[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run]'
  [delete]='[-HKEY_CURRENT_USER\Software\Embarcadero\BDS\21.0]'
  [other]='[HKEY_CURRENT_USER\Software\Embarcadero\BDS\21.0\Planted]'
)
fl_reg_snapshot "$FL_WORK/reg-before.txt"
fl_start_program
for mode in 0 1; do
  for name in hklm delete other; do
    restore "$mode" "$out/$name.reg" "refused-$name-$mode.txt"
    fl_check "$name refused in mode $mode" "$(message "$FL_WORK/refused-$name-$mode.txt")" \
      "$(refusal "$out/$name.reg" "$extra" "${refused[$name]}" "$in22")"
  done
done
fl_drive attach close
fl_reg_snapshot "$FL_WORK/reg-after.txt"
fl_check "refusals left the registry unchanged" \
  "$(changes "$FL_WORK/reg-before.txt" "$FL_WORK/reg-after.txt" | head -n 5)" ""

# ---- a file cut short inside a line: refused in both modes, naming the line, nothing changed
{
  cat "$FL_WORK/base.txt"
  printf '"Cut"="ha'
} | utf16 "$out/cut.reg"
cut_line=$(($(wc -l <"$FL_WORK/base.txt") + 1))
fl_start_program
for mode in 0 1; do
  restore "$mode" "$out/cut.reg" "cut-$mode.txt"
  fl_check "cut file refused in mode $mode, naming its line" "$(message "$FL_WORK/cut-$mode.txt")" \
    "$(refusal "$out/cut.reg" "$cut_line" '"Cut"="ha' '在本行闭合的引号')"
done
fl_drive attach close
fl_reg_snapshot "$FL_WORK/reg-cut.txt"
fl_check "cut file: the registry exactly as before" \
  "$(changes "$FL_WORK/reg-after.txt" "$FL_WORK/reg-cut.txt" | head -n 5)" ""

# ---- an import that falls short of the file (a key name longer than the registry takes):
# the fresh restore puts everything back and keeps its copy
{
  cat "$FL_WORK/base.txt"
  printf '\n[HKEY_CURRENT_USER\\%s\\%s]\n"v"="1"\n' "$v22" "$(printf 'x%.0s' $(seq 1 300))"
} | utf16 "$out/short.reg"
fl_start_program
restore 1 "$out/short.reg" short-message.txt yes
fl_drive attach close
fl_reg_snapshot "$FL_WORK/reg-short.txt"
fl_check "short import: the registry exactly as before" \
  "$(changes "$FL_WORK/reg-after.txt" "$FL_WORK/reg-short.txt" | head -n 5)" ""
got=$(message "$FL_WORK/short-message.txt")
lead="error|恢复失败，已用恢复前的备份还原原有设置。备份文件：$kept_win\\"
fl_check "short import: the message names the safety file" \
  "$([[ $got == "$lead"恢复前备份-*"-RAD Studio 11.reg" ]] && echo named)" named
safety=${got#"$lead"}
fl_check "short import: the safety file kept" "$([ -f "$kept/$safety" ] && echo kept)" kept
fl_check "short import: none in the program folder" "$(ls "$root" | grep -c '\.reg$')" 0
fl_check "short import: the safety file holds the cache too" \
  "$(text "$kept/$safety" | grep -c '^\[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\ToolsCache\]$')" 1

# ---- the files people have: saved by Notepad (UTF-8, no mark) and REGEDIT4 in the ANSI
# code page (936 in a Chinese locale); each brings its values back
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[HKEY_CURRENT_USER\\$v22\\Globals]" \
  '"FromNotepad"="蕨光 UTF-8"' >"$out/notepad.reg"
{
  printf '%s\r\n' 'REGEDIT4' '' "[HKEY_CURRENT_USER\\$v22\\Globals]" '"FromAnsi"="蕨光 ANSI"'
  # hex(2) data of REGEDIT4 is ANSI text too: "%TEMP%\蕨" and its NUL
  printf '"AnsiExpand"=hex(2):%s,00\r\n' \
    "$(printf '%%TEMP%%\\蕨' | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -s ' \n' ',' | sed 's/^,//;s/,$//')"
} | iconv -f UTF-8 -t GBK >"$out/ansi.reg"
fl_check "the ANSI file is no UTF-8" "$(iconv -f UTF-8 -t UTF-8 "$out/ansi.reg" >/dev/null 2>&1 || echo ansi)" ansi
LC_ALL=zh_CN.UTF-8 fl_start_program
ok_button='确定'  # the message box speaks the locale's language
for name in notepad ansi; do
  restore 0 "$out/$name.reg" "$name-message.txt"
  fl_check "$name file restored" "$(message "$FL_WORK/$name-message.txt")" 'information|恢复完毕！'
done
unset ok_button
fl_drive attach close
fl_reg_snapshot "$FL_WORK/reg-people.txt"
globals="HKCU\\$v22\\Globals"
fl_check "Notepad's file: its value back" \
  "$(fl_reg_value "$FL_WORK/reg-people.txt" "$globals" FromNotepad)" 'sz:蕨光 UTF-8'
fl_check "REGEDIT4 in ANSI: its string back" \
  "$(fl_reg_value "$FL_WORK/reg-people.txt" "$globals" FromAnsi)" 'sz:蕨光 ANSI'
fl_check "REGEDIT4 in ANSI: its hex(2) text back" \
  "$(fl_reg_value "$FL_WORK/reg-people.txt" "$globals" AnsiExpand)" 'expand:%TEMP%\蕨'

fl_e2e_result
