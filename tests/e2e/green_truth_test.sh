#!/usr/bin/env bash
# green_truth_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Greening tells the truth whatever the folder and whatever the tools do, through the real
# window in a fresh prefix:
# - a registry editor that imports nothing (a stand-in in place of the prefix's own) ends
#   the run with an error naming the import step, and nothing after it runs;
# - an InterBase tool that exits with 3 and a regasm that exits with 4: the run completes,
#   the message counts the failures (instsvc and each assembly) and the log shows each
#   command and its exit code;
# - a folder with "%" in its name greens, and every registration names the right paths;
# - a folder with a character outside the prefix's ANSI code page is refused before
#   anything changes;
# - while the registrations run (regasm held at a gate), the bar already has its final
#   maximum and stands below it, past the other steps: it is full only at the end.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
FL_BIN=$2
FL_PROGRAM=$3
fl_e2e_begin "$1" "$4"

fl_require_program "$FL_PROGRAM"
fl_green_setup || exit 1

# at WINDOWS-FOLDER: a fresh sample there, with the program, as FL_ROOT_WIN / FL_ROOT.
at() {
  FL_ROOT_WIN=$1
  local rel=${1#C:\\}
  FL_ROOT=$WINEPREFIX/drive_c/${rel//\\//}
  fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" || exit 1
  fl_green_counts
  rm -f "$FL_TOOL_LOG_FILE"
}

# log_has WHAT LINE: the lines of the last green run in the log hold LINE once.
log_has() {
  fl_check "$1" "$(fl_log_last | grep -cF -- "$2")" 1
}

# --- a registry editor that imports nothing
at 'C:\RAD\Studio 11'
editors=("$WINEPREFIX/drive_c/windows/regedit.exe" "$WINEPREFIX/drive_c/windows/system32/regedit.exe")
for e in "${editors[@]}"; do
  [ -e "$e" ] && cp "$e" "$e.orig"
  cp "$FL_BIN/fl_recorder.exe" "$e"
done
# Wine would start its built-in editor whatever the file holds; this run takes the file.
overrides=$WINEDLLOVERRIDES
export WINEDLLOVERRIDES="$overrides;regedit.exe=n"
dcc32=$(md5sum <"$FL_ROOT/bin/dcc32.cfg")
fl_click_through noimport ButtonGreen
fl_check "no import: clicked through and closed" "$?" 0
fl_check_message noimport "“导入注册表”这一步没有成功：导入后注册表中没有HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0的RootDir，注册表编辑器没有导入任何内容。\\n\\n请确认程序目录可以写入、没有被其他程序占用，并以管理员身份运行本程序后再试一次。\\n\\n运行记录：$FL_LOG_WIN" error
fl_check "no import: only the stand-in editor ran" "$(cut -f1 "$FL_TOOL_LOG_FILE")" regedit.exe
fl_check "no import: no configuration rewritten" "$(md5sum <"$FL_ROOT/bin/dcc32.cfg")" "$dcc32"

fl_check "no import: log starts with the UTF-8 mark" "$(head -c 3 "$(fl_log)" |
  od -An -tx1 | tr -d ' ')" efbbbf
# The script lies in the run's temporary folder below the user's one, not in the program folder.
fl_check "no import: log shows the import command" "$(grep -cE \
  'regedit\.exe" -s "C:\\users\\[^\\]+\\Temp\\Fernlight-[0-9]+-[0-9]+\\temp\.reg" → 退出码 0' \
  <(fl_log_last))" 1
log_has "no import: log ends in the failure" "结果：失败，在步骤“导入注册表”结束。"
for e in "${editors[@]}"; do
  if [ -e "$e.orig" ]; then mv "$e.orig" "$e"; else rm -f "$e"; fi
done
export WINEDLLOVERRIDES=$overrides

# --- an InterBase tool and the registrations of RegAsm that fail
at 'C:\RAD\Studio 11'
export FL_TOOL_EXIT=instsvc.exe=3,regasm.exe=4
fl_click_through ibfail ButtonGreen
fl_check "InterBase failing: clicked through and closed" "$?" 0
unset FL_TOOL_EXIT
# Every assembly's regasm fails; the servers and type libraries register.
asms=$(fl_registered 'strong|asm|asm64' | wc -l)
fl_check_message ibfail "绿化成功：）\n组件注册：注册$((FL_REGISTERED - asms))个，跳过${FL_SKIPPED}个（普通库，没有注册入口：${FL_PLAIN}个；64位组件，32位Windows上无法注册：$((FL_SKIPPED - FL_PLAIN))个），缺少${FL_MISSING}个，失败${asms}个\n\n其中有$((asms + 1))项操作没有成功，详情见运行记录：$FL_LOG_WIN"
fl_check "RegAsm failing: each command counted in the log" "$(grep -c \
  '^  没有成功：RegAsm：.*regasm.exe" ".*（退出码 4）' <(fl_log_last))" "$asms"
fl_check "RegAsm failing: each command's line with its exit code" "$(grep -c \
  '^  命令：.*regasm.exe" ".* → 退出码 4' <(fl_log_last))" "$asms"
log_has "InterBase failing: log counts it" "  没有成功：安装InterBase服务（instsvc）（退出码 3）"
log_has "InterBase failing: log shows the command" \
  "\"$FL_ROOT_WIN\\instsvc.exe\" install \"$FL_ROOT_WIN\\InterBase2020\" instance gds_db → 退出码 3"
log_has "InterBase failing: log ends in the count" "结果：成功，其中$((asms + 1))项没有成功："
log_has "InterBase failing: log shows a file written" "  写入文件：$FL_ROOT_WIN\\bin\\dcc32.cfg"

# --- the bar while the registrations run
# The first regasm stand-ins wait at a gate: the window is dumped while they wait, and then
# the gate is opened. No regasm command has ended then, every step before them has.
at 'C:\RAD\Studio 11'
gate=$WINEPREFIX/drive_c/fl-gate
rm -f "$gate.waiting" "$gate.open"
export FL_TOOL_GATE='regasm.exe=C:\fl-gate'
fl_click_through slow ButtonGreen &
clicker=$!
while [ ! -e "$gate.waiting" ] && kill -0 "$clicker" 2>/dev/null; do sleep 0.1; done
fl_check "slow: the regasm stand-in came to its gate" "$([ -e "$gate.waiting" ] && echo yes)" yes
fl_drive attach dump "$(fl_winpath "$FL_WORK/slow-during.txt")"
touch "$gate.open"
wait "$clicker"
fl_check "slow: clicked through and closed" "$?" 0
unset FL_TOOL_GATE
fl_check "slow: the bar has its final maximum during the registrations" \
  "$(fl_field "$FL_WORK/slow-during.txt" ProgressBar max)" "$FL_GREEN_STEPS"
# Short of the maximum by the regasm commands and the three steps after them.
fl_check "slow: and stands past the other steps, below the maximum" \
  "$(fl_field "$FL_WORK/slow-during.txt" ProgressBar pos)" "$((FL_GREEN_STEPS - asms - 3))"
fl_check "slow: full at the end" "$(fl_field "$FL_WORK/slow-after.txt" ProgressBar pos)" \
  "$FL_GREEN_STEPS"

# --- a "%" in the folder name
at 'C:\RAD 100% Studio'
fl_click_through percent ButtonGreen
fl_check "percent: clicked through and closed" "$?" 0
fl_check_message percent "$FL_GREEN_DONE"
fl_check_tools register
fl_reg_snapshot "$FL_WORK/reg-percent.txt"
fl_check "percent: RootDir" "$(fl_reg_value "$FL_WORK/reg-percent.txt" \
  'HKLM\Software\Embarcadero\BDS\22.0' RootDir)" "sz:$FL_ROOT_WIN\\"
fl_check_rewritten

# --- a character outside the code page
# The folder's name reaches the driver through a UTF-8 command line; the prefix's ANSI code
# page stays the Western one.
export LC_ALL=C.UTF-8
at 'C:\RAD\蕨光 Studio'
fl_drive start "$FL_ROOT_WIN\\fernlight.exe" "$FL_ROOT_WIN\\" close
fl_reg_snapshot "$FL_WORK/reg-ansi-before.txt"
cp -a "$FL_ROOT" "$FL_WORK/root-ansi"
FL_FOLDER_ASKS=0 fl_click_through ansi ButtonGreen
fl_check "outside the code page: clicked through and closed" "$?" 0
fl_check "outside the code page: refused, naming the character" "$(head -n 1 \
  "$FL_WORK/ansi-msg.txt") $(grep -c '中有字符“蕨”（U+8568），它不在本系统的ANSI代码页中' \
  "$FL_WORK/ansi-msg.txt")" 'caption="Fernlight 1.1" icon=error 1'
fl_reg_snapshot "$FL_WORK/reg-ansi-after.txt"
fl_check "outside the code page: registry unchanged" "$(diff "$FL_WORK/reg-ansi-before.txt" \
  "$FL_WORK/reg-ansi-after.txt" | grep '^[<>]' | grep -vcE "$FL_WINE_NOISE")" 0
fl_check "outside the code page: program folder unchanged" "$(diff -r "$FL_WORK/root-ansi" \
  "$FL_ROOT" | wc -l)" 0
fl_check "outside the code page: no outside command run" \
  "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null | wc -l)" 0

fl_e2e_result
