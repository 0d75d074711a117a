#!/usr/bin/env bash
# backup_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Backup and restore through the real window against Wine's registry and regedit: the
# environment and two versions backed up (one installed with a folder, so its layout files
# are copied), the files' form, a round trip of the 10.4 branch through Wine's regedit,
# overwrite and fresh restore, the messages for a file that is no registry script and for a
# backup of no version, and RAD Studio 12 and 13 backed up and restored like the others.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"
fl_sample --catalog || exit 1
root=$FL_ROOT
w() { fl_winpath "$FL_WORK/$1"; }
# The branch as Wine's reg exports it (every value, in the registry's own text), without
# the Cache subtree the backup leaves out.
branch() {
  local f=$FL_WORK/export.reg
  rm -f "$f"
  fl_reg export "$1" "$(fl_winpath "$f")" /y >/dev/null || { echo "<no branch>"; return; }
  iconv -f UTF-16LE -t UTF-8 "$f" | tr -d '\r' |
    awk '/^\[/ { skip = index($0, "Cache") > 0 } !skip && NF' | sed '1s/^\xEF\xBB\xBF//'
}
message() { # FILE: "icon|text" of a message dump
  printf '%s|%s' "$(sed -n '1s/.* icon=//p' "$1")" "$(sed -n '2s/^text="\(.*\)"$/\1/p' "$1")"
}

v104='HKCU\Software\Embarcadero\BDS\21.0'
d7='HKCU\Software\Borland\Delphi\7.0'

# Installed versions: 10.4 with a folder whose bin receives the layout files, Delphi 7
# without a RootDir.
mkdir -p "$WINEPREFIX/drive_c/RAD/Studio104/bin" "$WINEPREFIX/drive_c/backup"
fl_reg add 'HKLM\SOFTWARE\Embarcadero\BDS\21.0' /v RootDir /t REG_SZ /d 'C:\RAD\Studio104\' /f
fl_reg add 'HKLM\SOFTWARE\Borland\Delphi\7.0' /f
# RAD Studio 12 and 13, installed without a folder.
fl_reg add 'HKLM\SOFTWARE\Embarcadero\BDS\23.0' /f
fl_reg add 'HKLM\SOFTWARE\Embarcadero\BDS\37.0' /f

# The 10.4 settings: every kind of value, names and data that need escaping, non-ASCII
# text, a subkey, and a Cache subkey.
fl_reg add "$v104\\Globals" /v 'ForceDefaultLayout' /t REG_SZ /d 'False' /f
fl_reg add "$v104\\Globals" /v 'Path "quoted" \ back' /t REG_SZ /d 'C:\a\"b"\蕨光' /f
fl_reg add "$v104\\Globals" /ve /t REG_SZ /d 'default value' /f
fl_reg add "$v104\\Globals" /v Expand /t REG_EXPAND_SZ /d '%APPDATA%\x' /f
fl_reg add "$v104\\Globals" /v Count /t REG_DWORD /d 4294967295 /f
fl_reg add "$v104\\Globals" /v Blob /t REG_BINARY /d 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1fff /f
fl_reg add "$v104\\Globals" /v Multi /t REG_MULTI_SZ /d 'one\0two' /f
fl_reg add "$v104\\Globals" /v Quad /t REG_QWORD /d 0x123456789 /f
fl_reg add "$v104\\Editor\\Options" /v Font /t REG_SZ /d 'Consolas' /f
fl_reg add "$v104\\ToolsCache" /v Stale /t REG_SZ /d 'left out' /f
fl_reg add "$d7\\Globals" /v Seven /t REG_DWORD /d 7 /f
fl_reg add 'HKCU\Environment' /v FL_TEST /t REG_SZ /d 'env value' /f

# The IDE's layout files of 10.4 in the user's application data.
appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v /Public/ | head -n 1)
mkdir -p "$appdata/Embarcadero/BDS/21.0"
printf 'layout one\r\n' >"$appdata/Embarcadero/BDS/21.0/Default Layout.dst"
printf 'layout two\r\n' >"$appdata/Embarcadero/BDS/21.0/Debug Layout.dst"

branch "$v104" >"$FL_WORK/before.txt"
fl_check "the 10.4 branch was set up" "$(grep -c '=' "$FL_WORK/before.txt")" 9

# ---- backup: environment (ticked at start), 10.4 and Delphi 7
fl_start_program \
  click CheckBoxBackupSydney click CheckBoxBackup7 click ButtonBackup \
  file-dialog 'C:\backup\my.settings.reg' message "$(w backup-message.txt)" press OK
fl_check "backup through the window" "$?" 0
# The message names each file written.
fl_check "backup message" "$(message "$FL_WORK/backup-message.txt")" \
  'information|备份成功\n已写入：\nC:\backup\my.settings-系统环境变量.reg\nC:\backup\my.settings-RAD Studio 10.4.reg\nC:\backup\my.settings-Delphi 7.reg'

out=$WINEPREFIX/drive_c/backup
for f in "my.settings-系统环境变量.reg" "my.settings-RAD Studio 10.4.reg" "my.settings-Delphi 7.reg"; do
  fl_check "$f written" "$([ -f "$out/$f" ] && echo yes)" yes
done
fl_check "the chosen name itself is not written" "$([ -e "$out/my.settings.reg" ] && echo yes)" ""
fl_check "nothing else written" "$(ls "$out" | wc -l)" 3
text() { iconv -f UTF-16LE -t UTF-8 "$1" | sed '1s/^\xEF\xBB\xBF//' | tr -d '\r'; }
f104="$out/my.settings-RAD Studio 10.4.reg"
fl_check "UTF-16 with its mark" "$(head -c 2 "$f104" | od -An -tx1 | tr -d ' ')" fffe
fl_check "header line" "$(text "$f104" | head -n 1)" "Windows Registry Editor Version 5.00"
fl_check "first key line" "$(text "$f104" | sed -n 3p)" '[HKEY_CURRENT_USER\Software\Embarcadero\BDS\21.0]'
fl_check "Cache subkey left out" "$(text "$f104" | grep -c Cache)" 0
fl_check "escaped name and data" \
  "$(text "$f104" | grep -F '"Path \"quoted\" \\ back"=')" \
  '"Path \"quoted\" \\ back"="C:\\a\\\"b\"\\蕨光"'
fl_check "default value" "$(text "$f104" | grep '^@=')" '@="default value"'
fl_check "dword" "$(text "$f104" | grep '^"Count"=')" '"Count"=dword:FFFFFFFF'
fl_check "multi-string kept as hex(7)" "$(text "$f104" | grep -c '^"Multi"=hex(7):')" 1
fl_check "qword kept as hex(b)" "$(text "$f104" | grep '^"Quad"=')" \
  '"Quad"=hex(b):89,67,45,23,01,00,00,00'
fenv="$out/my.settings-系统环境变量.reg"
fl_check "environment: machine branch" \
  "$(text "$fenv" | grep -c '^\[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\]$')" 1
fl_check "environment: user branch" "$(text "$fenv" | grep -c '^\[HKEY_CURRENT_USER\\Environment\\\]$')" 1
fl_check "environment: user value" "$(text "$fenv" | grep '^"FL_TEST"=')" '"FL_TEST"="env value"'
fl_check "Delphi 7 value" "$(text "$out/my.settings-Delphi 7.reg" | grep '^"Seven"=')" \
  '"Seven"=dword:00000007'
for f in "Default Layout.dst" "Debug Layout.dst"; do
  fl_check_file_same "layout file $f copied" "$WINEPREFIX/drive_c/RAD/Studio104/bin/$f" \
    "$appdata/Embarcadero/BDS/21.0/$f"
done
fl_check "no temp.reg or temp.bat in the program folder" "$(ls "$root" | grep -c '^temp\.')" 0
fl_check "the backup's temporary folder gone" "$(fl_run_temp_folders)" ""

# ---- a symbolic link at a folder of the layout source path is not followed and is named.
# (Wine shows a Unix symbolic link to a folder as a reparse point; links to files and
# junctions it cannot show.)
far=$FL_WORK/far
mkdir -p "$far/BDS/21.0"
printf 'far layout\r\n' >"$far/BDS/21.0/Far Layout.dst"
mv "$appdata/Embarcadero" "$FL_WORK/mine"
ln -s "$far" "$appdata/Embarcadero"
fl_drive attach click CheckBoxBackupSystemVar click CheckBoxBackup7 click ButtonBackup \
  file-dialog 'C:\backup\linked.reg' message "$(w linked-message.txt)" press OK
fl_check "backup through a link in the layout path" "$?" 0
said=$(message "$FL_WORK/linked-message.txt")
fl_check "the link stops the layout copy: no success" "${said%%|*}" error
fl_check "the link is named" \
  "$(grep -ciF 'AppData\Roaming\Embarcadero' <<<"$said" | head -n 1)" 1
fl_check "the far side is not copied" \
  "$([ -e "$WINEPREFIX/drive_c/RAD/Studio104/bin/Far Layout.dst" ] && echo copied)" ""
fl_check "the settings file is still written" \
  "$([ -f "$out/linked-RAD Studio 10.4.reg" ] && echo yes)" yes
rm "$appdata/Embarcadero" "$out"/linked-*
mv "$FL_WORK/mine" "$appdata/Embarcadero"
# The same at the destination: bin a link to another folder, which gets nothing.
bin=$WINEPREFIX/drive_c/RAD/Studio104/bin
mv "$bin" "$FL_WORK/bin-mine"
mkdir -p "$FL_WORK/bin-far"
ln -s "$FL_WORK/bin-far" "$bin"
fl_drive attach click ButtonBackup file-dialog 'C:\backup\linked.reg' \
  message "$(w linked-bin-message.txt)" press OK
fl_check "backup through a link at bin" "$?" 0
said=$(message "$FL_WORK/linked-bin-message.txt")
fl_check "the link at bin: no success" "${said%%|*}" error
fl_check "the link at bin is named" "$(grep -ciF 'C:\RAD\Studio104\bin' <<<"$said")" 1
fl_check "nothing written past the link at bin" "$(ls -A "$FL_WORK/bin-far" | wc -l)" 0
rm "$bin" "$out"/linked-*
mv "$FL_WORK/bin-mine" "$bin"
fl_drive attach click CheckBoxBackupSystemVar click CheckBoxBackup7  # ticked again as before

# ---- round trip through Wine's regedit
fl_reg delete "$v104" /f
fl_check "branch deleted" "$(fl_reg query "$v104" >/dev/null 2>&1 && echo there)" ""
fl_wine regedit -s "$(fl_winpath "$f104")" </dev/null >>"$FL_WORK/reg.log" 2>&1
branch "$v104" >"$FL_WORK/roundtrip.txt"
if cmp -s "$FL_WORK/before.txt" "$FL_WORK/roundtrip.txt"; then
  fl_check "round trip keeps every value" same same
else
  fl_check "round trip keeps every value" "$(diff "$FL_WORK/before.txt" "$FL_WORK/roundtrip.txt" | head -n 6)" same
fi

# ---- overwrite restore keeps what the file does not name
fl_reg add "$v104\\Globals" /v Extra /t REG_SZ /d 'not in the backup' /f
fl_reg add "$v104\\Globals" /v Count /t REG_DWORD /d 1 /f
fl_drive attach click ButtonRestore file-dialog "$(fl_winpath "$f104")" \
  message "$(w overwrite-message.txt)" press OK
fl_check "overwrite restore through the window" "$?" 0
fl_check "overwrite message" "$(message "$FL_WORK/overwrite-message.txt")" "information|恢复完毕！"
fl_check "overwrite: value from the file back" \
  "$(fl_reg query "$v104\\Globals" /v Count | tr -d '\r' | grep -c 0xffffffff)" 1
fl_check "overwrite: other value kept" \
  "$(fl_reg query "$v104\\Globals" /v Extra >/dev/null 2>&1 && echo kept)" kept

# ---- fresh restore leaves only what the file holds
fl_reg add "$v104\\Extra Key" /v Other /t REG_SZ /d x /f
fl_drive attach select-combo ComboBoxRestore 1 dump "$(w fresh-mode.txt)"
fl_check "fresh mode chosen" "$(fl_field "$FL_WORK/fresh-mode.txt" ComboBoxRestore index)" 1
fl_drive attach click ButtonRestore file-dialog "$(fl_winpath "$f104")" \
  message "$(w fresh-question.txt)" press 6 message "$(w fresh-message.txt)" press OK
fl_check "fresh restore through the window" "$?" 0
fl_check "fresh message" "$(message "$FL_WORK/fresh-message.txt")" "information|恢复完毕！"
fl_check "fresh restore asked first" "$(message "$FL_WORK/fresh-question.txt")" \
  'question|全新恢复将先删除现有的全部RAD Studio 10.4设置（HKEY_CURRENT_USER\Software\Embarcadero\BDS\21.0），再导入文件中的设置。\n确定要全新恢复吗？'
branch "$v104" >"$FL_WORK/fresh.txt"
if cmp -s "$FL_WORK/before.txt" "$FL_WORK/fresh.txt"; then
  fl_check "fresh restore: exactly the backup" same same
else
  fl_check "fresh restore: exactly the backup" "$(diff "$FL_WORK/before.txt" "$FL_WORK/fresh.txt" | head -n 6)" same
fi
# Neither in the program folder nor in the protected folder, where the safety copy is kept.
fl_check "fresh restore: no safety file left" "$(ls "$root" | grep -c '\.reg$') $(
  ls "$WINEPREFIX/drive_c/ProgramData/FernlightProtected" | grep -c '^恢复前备份')" "0 0"

# ---- fresh restore refuses a file that is no registry script, and an environment backup,
# naming the file and the line
printf 'Settings of 21.0\r\n\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\r\n' \
  >"$out/notes.reg"
fl_drive attach click ButtonRestore file-dialog "$(fl_winpath "$out/notes.reg")" \
  message "$(w invalid-message.txt)" press OK
fl_check "not a registry script" "$(message "$FL_WORK/invalid-message.txt")" \
  "error|不能恢复，未做任何更改。\\r\\n文件：$(fl_winpath "$out/notes.reg")\\r\\n第1行：Settings of 21.0\\r\\n应为：文件头 \"Windows Registry Editor Version 5.00\" 或 \"REGEDIT4\""
fl_drive attach click ButtonRestore file-dialog "$(fl_winpath "$fenv")" \
  message "$(w env-message.txt)" press OK
env_line=$(iconv -f UTF-16LE -t UTF-8 "$fenv" | tr -d '\r' | grep -n -m1 -F '[HKEY_CURRENT_USER\Environment\]' | cut -d: -f1)
fl_check "environment backup refused, naming its line" "$(message "$FL_WORK/env-message.txt")" \
  "error|不能恢复，未做任何更改。\\r\\n文件：$(fl_winpath "$fenv")\\r\\n第${env_line}行：[HKEY_CURRENT_USER\\Environment\\]\\r\\n应为：某个 Delphi 或 RAD Studio 版本的设置，如 [HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]；全新恢复只恢复这样的备份"
fl_check "refusals changed nothing" "$(branch "$v104" | cmp -s - "$FL_WORK/before.txt" && echo same)" same

# ---- RAD Studio 12 and 13: backed up and restored (fresh) as any other version
fl_reg add 'HKCU\Software\Embarcadero\BDS\23.0\Globals' /v Twelve /t REG_SZ /d '蕨光 12' /f
fl_reg add 'HKCU\Software\Embarcadero\BDS\37.0\Globals' /v Thirteen /t REG_DWORD /d 13 /f
fl_drive attach click CheckBoxBackup12 click CheckBoxBackup13 click ButtonBackup \
  file-dialog 'C:\backup\new.reg' message "$(w new-backup-message.txt)" press OK
fl_check "12 and 13: backup through the window" "$?" 0
fl_check "12 and 13: backup message" "$(message "$FL_WORK/new-backup-message.txt")" \
  'information|备份成功\n已写入：\nC:\backup\new-系统环境变量.reg\nC:\backup\new-RAD Studio 13.reg\nC:\backup\new-RAD Studio 12.reg\nC:\backup\new-RAD Studio 10.4.reg\nC:\backup\new-Delphi 7.reg'
for v in '12 23.0' '13 37.0'; do
  read -r name ver <<<"$v"
  key='HKCU\Software\Embarcadero\BDS\'$ver
  f="$out/new-RAD Studio $name.reg"
  fl_check "$name: backup file's first key line" "$(text "$f" | sed -n 3p)" \
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\$ver]"
  branch "$key" >"$FL_WORK/before-$name.txt"
  fl_reg add "$key\\Later" /v Other /t REG_SZ /d x /f
  fl_drive attach click ButtonRestore file-dialog "$(fl_winpath "$f")" \
    message "$(w "restore-$name-question.txt")" press 6 \
    message "$(w "restore-$name-message.txt")" press OK
  fl_check "$name: fresh restore through the window" "$?" 0
  fl_check "$name: fresh restore message" "$(message "$FL_WORK/restore-$name-message.txt")" \
    "information|恢复完毕！"
  fl_check "$name: exactly the backup again" \
    "$(branch "$key" | cmp -s - "$FL_WORK/before-$name.txt" && echo same)" same
done
fl_check "12 and 13: the backed-up values" "$(branch 'HKCU\Software\Embarcadero\BDS\23.0' |
  grep -c '蕨光 12') $(branch 'HKCU\Software\Embarcadero\BDS\37.0' | grep -ci 'dword:0000000d')" "1 1"

fl_drive attach close
fl_check "program closed" "$?" 0
fl_e2e_result
