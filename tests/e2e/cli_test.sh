#!/usr/bin/env bash
# cli_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Unattended use, as a deployment script runs it (fl_run: console text to a file, the
# whole exit code, any window the program shows). First a prefix greened through the
# window's 绿化 with its defaults, as the reference; then a prefix made the same way where
# the command line does the work: a mistyped switch, /status before and after, /green (its
# change of the prefix must be the window's), a green with a failing tool, a backup and a
# fresh restore of a user's setting, and /ungreen, which must give the prefix back.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"
residue=$FL_E2E_HERE/residue.sh
exe="$FL_ROOT_WIN\\fernlight.exe"

# The lines of a residue diff that two greenings of alike prefixes may differ in: Wine's
# own noise, the times inside the run logs, the command interpreter's console defaults and
# the machine's own tracking data inside the shortcuts (which are read back apart).
comparable() {
  grep -vE '^[+-]value HKLM\\System\\CurrentControlSet\\(Control\\Class\\\{4D36E96.-E325-11CE-BFC1-08002BE10318\}|Enum\\DISPLAY\\)' |
    grep -vE '^[+-](key|value) HKCU\\Console' |
    sed -E 's#^(\+file .*fernlight[^/]*\.log) .*#\1#; s#^(\+file .*\.lnk [0-9]+) .*#\1#' |
    # The run lock names the process that held it last.
    sed -E 's#^(\+file .*FernlightProtected/run\.lock) .*#\1#' |
    # The record's name and the mark's time say when the run was.
    sed -E 's#(FernlightProtected/records/[0-9a-f]+)-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.state#\1-TIME.state#;
      s#(record=[0-9a-f]+)-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.state#\1-TIME.state#;
      s#time=[0-9: -]{19}#time=TIME#'
}

# --- the reference: the window's green
fl_green_setup || exit 1
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/window-before"
fl_click_through window ButtonGreen
fl_check "window green: clicked through" "$?" 0
fl_check_message window "$FL_GREEN_DONE"
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/window-after"
bash "$residue" diff "$FL_WORK/window-before" "$FL_WORK/window-after" | comparable \
  >"$FL_WORK/window-delta.txt"
fl_scripts_as_sets <"$FL_TOOL_LOG_FILE" >"$FL_WORK/window-tools.txt"
fl_read_links "$FL_WORK/window-links.txt"
fl_kill_prefix "$WINEPREFIX"
WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null
rm -rf "$WINEPREFIX"

# --- a prefix alike for the command line
fl_make_prefix "$FL_ARCH" "$WINEPREFIX" || { echo "cannot make a Wine prefix" >&2; exit 1; }
fl_private_shell_folders
fl_green_setup || exit 1
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/before"

# unchanged NAME: the prefix as before the first run, and no tool started.
unchanged() {
  bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/$1"
  fl_check "$1: prefix unchanged" "$(bash "$residue" diff "$FL_WORK/before" "$FL_WORK/$1" |
    comparable)" ""
  fl_check "$1: no tool started" "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null)" ""
}

rm -f "$FL_TOOL_LOG_FILE"
fl_unattended grean "$exe" "$FL_ROOT_WIN" /grean
fl_check "/grean: exit code 1639, no window" "$FL_EXIT|$FL_WINDOWS" "1639|"
fl_check "/grean: the reason on the console" "$(fl_out grean | head -1)" "无法识别的开关：/grean"
unchanged grean

fl_unattended status1 "$exe" 'C:\' /status
fl_check "/status before greening: exit code 1, no window" "$FL_EXIT|$FL_WINDOWS" "1|"
fl_check "/status before greening: says so" "$(fl_out status1)" "未绿化：$FL_ROOT_WIN"
unchanged status1

# Ungreening a folder never greened gets past the run lock: what changes is the program's
# own (the log and the lock in the protected folder, the first start's reference copies).
fl_unattended never "$exe" "$FL_ROOT_WIN" /ungreen
fl_check "/ungreen of a folder never greened: exit code 2, no window" "$FL_EXIT|$FL_WINDOWS" "2|"
fl_check "/ungreen of a folder never greened: the reason on the console" \
  "$(fl_out never | grep -c '没有被本程序绿化过')" 1
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/never"
fl_check "never: nothing changed but the program's own files" "$(bash "$residue" diff \
  "$FL_WORK/before" "$FL_WORK/never" | comparable | grep -vE \
  '^\+file (ProgramData/FernlightProtected( dir|/fernlight\.log|/run\.lock)|RAD/Studio 11/Extra/ConfigOrg/dbx(connections|drivers)\.ini )')" ""
fl_check "never: no tool started" "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null)" ""

# Wine shows the user as the owner of every file: without /securefolder the folder's
# question is answered Cancel, and the reason says why.
fl_unattended unsure "$exe" 'C:\' /green
fl_check "/green without /securefolder: exit code 2, no window" "$FL_EXIT|$FL_WINDOWS" "2|"
fl_check "/green without /securefolder: the program folder named, its owner the user" \
  "$(fl_out unsure | grep -cF "$FL_ROOT_WIN：所有者是S-1-5-21-")" 1
fl_check "/green without /securefolder: the risk and the missing switch" "$(fl_out unsure |
  grep -cxE '能更改这些文件的任何用户都能以SYSTEM身份运行代码。|取消（没有给 /securefolder:on 或 /securefolder:off）')" 2
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/unsure"
fl_check "unsure: nothing changed but the log" "$(bash "$residue" diff "$FL_WORK/never" \
  "$FL_WORK/unsure" | comparable | grep -vE '^[+-]file ProgramData/FernlightProtected/(fernlight\.log|run\.lock)')" ""
fl_check "unsure: no tool started" "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null)" ""

fl_unattended green "$exe" 'C:\' /green /securefolder:off
fl_check "/green: exit code 0, no window" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "/green: the folder's question answered by the switch" \
  "$(fl_out green | grep -c '^否（/securefolder:off）$')" 1
fl_check "/green: the final message on the console" "$(fl_out green | sed -n '/^绿化成功/,$p')" \
  "绿化成功：）
$FL_GREEN_COUNTS

运行记录：$FL_LOG_WIN"
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/green"
bash "$residue" diff "$FL_WORK/before" "$FL_WORK/green" | comparable >"$FL_WORK/green-delta.txt"
fl_check "/green: the prefix changed as by the window's green ($(wc -l <"$FL_WORK/window-delta.txt") lines)" \
  "$(diff "$FL_WORK/window-delta.txt" "$FL_WORK/green-delta.txt" | head -20)" ""
fl_check "/green: the tools ran as for the window's green, each script's as a set" \
  "$(diff "$FL_WORK/window-tools.txt" <(fl_scripts_as_sets <"$FL_TOOL_LOG_FILE") | head -20)" ""
fl_read_links "$FL_WORK/green-links.txt"
fl_check "/green: the shortcuts read back as the window's" \
  "$(diff "$FL_WORK/window-links.txt" "$FL_WORK/green-links.txt")" ""

fl_unattended status2 "$exe" "$FL_ROOT_WIN" /status
fl_check "/status after greening: exit code 0" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "/status after greening: says so" "$(fl_out status2 | head -1)" "已绿化：$FL_ROOT_WIN"

# A tool that fails: the run goes on, the exit code says so.
FL_TOOL_EXIT=instsvc.exe=3 fl_unattended failing "$exe" "$FL_ROOT_WIN" /green /securefolder:off
fl_check "/green with a failing tool: exit code 1, no window" "$FL_EXIT|$FL_WINDOWS" "1|"
fl_check "/green with a failing tool: counted on the console" \
  "$(fl_out failing | grep -c '其中有1项操作没有成功')" 1

# A user's setting backed up, lost, and brought back by a fresh restore.
v11='HKCU\Software\Embarcadero\BDS\22.0'
fl_reg32 add "$v11\\Globals" /v FL_Setting /t REG_SZ /d 'kept value' /f
mkdir -p "$WINEPREFIX/drive_c/backups"
fl_unattended backup "$exe" "$FL_ROOT_WIN" /backup /versions:all /to:'C:\backups'
fl_check "/backup: exit code 0, no window" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "/backup: says so, and what it wrote" "$(fl_out backup | head -2)" "备份成功
已写入："
file=$(cd "$WINEPREFIX/drive_c/backups" && ls -- *-"RAD Studio 11.reg" 2>/dev/null)
fl_check "/backup: the RAD Studio 11 file in /to, named by the time" \
  "$(grep -cE '^[0-9]{14}-RAD Studio 11\.reg$' <<<"$file")" 1
fl_check "/backup: the environment file beside it" \
  "$(ls "$WINEPREFIX/drive_c/backups" | grep -c -- '-系统环境变量\.reg$')" 1
fl_reg32 delete "$v11" /f
fl_reg32 add "$v11\\Other" /v Stray /t REG_SZ /d x /f
fl_unattended restore "$exe" "$FL_ROOT_WIN" "/restore:C:\\backups\\$file" /fresh
fl_check "/restore /fresh: exit code 0, no window" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "/restore /fresh: the command is the confirmation, then done" "$(fl_out restore |
  tail -2)" "是（命令行的命令即为确认）
恢复完毕！"
fl_reg_snapshot "$FL_WORK/reg-restored.txt"
fl_check "/restore /fresh: the setting back, the stray key gone" "$(fl_reg_value \
  "$FL_WORK/reg-restored.txt" "$v11\\Globals" FL_Setting) $(fl_reg_has \
  "$FL_WORK/reg-restored.txt" "$v11\\Other")" "sz:kept value no"
fl_reg32 delete "$v11" /f
for k in 'HKCU\Software\Embarcadero\BDS' 'HKCU\Software\Embarcadero'; do
  grep -qixF "key $k" <(awk -F'\t' 'NF == 1 { print "key " $1 }' "$FL_WORK/before.reg") ||
    fl_reg32 delete "$k" /f
done
rm -rf "$WINEPREFIX/drive_c/backups"

# Two runs into a log of the administrator's choosing: both kept, each line with its time.
mkdir -p "$WINEPREFIX/drive_c/logs"
fl_unattended logged1 "$exe" 'C:\' /backup /versions:XE8 '/log:C:\logs\lab.log'
fl_check "/backup of a version not installed: exit code 2" "$FL_EXIT|$FL_WINDOWS" "2|"
fl_unattended logged2 "$exe" 'C:\' /backup '/to:C:\logs' '/log:C:\logs\lab.log'
fl_check "/backup into C:\logs: exit code 0" "$FL_EXIT|$FL_WINDOWS" "0|"
lab=$WINEPREFIX/drive_c/logs/lab.log
fl_check "lab.log: UTF-8 with its mark" "$(head -c 3 "$lab" | od -An -tx1 | tr -d ' ')" efbbbf
fl_check "lab.log: every line begins with its local time" "$(tr -d '\r' <"$lab" |
  sed 's/^\xEF\xBB\xBF//' | grep -cvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  ')" 0
fl_check "lab.log: both runs, with version, command line, user and elevation" "$(tr -d '\r' <"$lab" |
  sed 's/^\xEF\xBB\xBF//' | cut -c26- | grep -E '^(====|命令行|用户)' | sed 's/^用户：.*，以管理员权限运行$/用户：…，以管理员权限运行/')" \
  "==== Fernlight 1.1.0.0 备份 ====
命令行：\"$FL_ROOT_WIN\\fernlight.exe\" /backup /versions:XE8 /log:C:\\logs\\lab.log
用户：…，以管理员权限运行
==== Fernlight 1.1.0.0 备份 ====
命令行：\"$FL_ROOT_WIN\\fernlight.exe\" /backup /to:C:\\logs /log:C:\\logs\\lab.log
用户：…，以管理员权限运行"
fl_check "lab.log: each run ends with its duration and outcome" "$(tr -d '\r' <"$lab" |
  sed 's/^\xEF\xBB\xBF//' | cut -c26- |
  grep '^结束：' | sed -E 's/^结束：用时 [0-9]+\.[0-9]{3} 秒，/结束：用时 … 秒，/')" \
  "结束：用时 … 秒，结果：拒绝，未做任何更改
结束：用时 … 秒，结果：成功"
fl_check "lab.log: the refusal's reason kept" "$(grep -c '本机没有安装这个版本' "$lab")" 1
fl_check "the default log: the runs before, in order" "$(tr -d '\r' <"$(fl_log)" |
  sed 's/^\xEF\xBB\xBF//' | cut -c26- |
  sed -n 's/^==== Fernlight [^ ]* \(.*\) ====$/\1/p; s/^结束：用时 [0-9.]* 秒，结果：/  /p')" \
  "卸载
  拒绝，未做任何更改
绿化
  拒绝，未做任何更改
绿化
  成功
绿化
  完成，但有部分没有成功
备份
  成功
恢复
  成功"
# The folder of a log or a backup of the administrator's choosing may be one any user can
# write: a link put on the way is not written through.
far=$FL_WORK/logs-far
mkdir -p "$far"
ln -s "$far" "$WINEPREFIX/drive_c/logs/linked"
fl_unattended linked "$exe" 'C:\' /backup '/to:C:\logs\linked' '/log:C:\logs\linked\lab.log'
fl_check "/backup and /log: through a link: refused, nothing written past the link" \
  "$FL_EXIT|$(ls -A "$far" | wc -l)" "1603|0"
fl_out linked >>"$FL_WORK/driver.log"
fl_check "... and the console names the link" "$(fl_out linked | grep -c 'C:\\logs\\linked.*链接')" 1
rm -rf "$WINEPREFIX/drive_c/logs"

rm -f "$FL_TOOL_LOG_FILE"
fl_unattended ungreen "$exe" 'C:\' /ungreen /securefolder:off
fl_check "/ungreen: exit code 0, no window" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "/ungreen: the command is the confirmation" \
  "$(fl_out ungreen | grep -c '^是（命令行的命令即为确认）$')" 1
fl_check "/ungreen: the folder's question answered by the switch, then the final message" \
  "$(fl_out ungreen | tail -5)" "否（/securefolder:off）
卸载成功！
$FL_UNGREEN_COUNTS

运行记录：$FL_LOG_WIN"
fl_check_tools unregister
bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/after"
bash "$residue" diff "$FL_WORK/before" "$FL_WORK/after" >"$FL_WORK/residue.txt"
if bash "$residue" check "$FL_WORK/residue.txt" "$FL_E2E_HERE/residue-expected.txt" \
  >"$FL_WORK/residue-check.txt"; then
  echo "ok    /ungreen: the prefix given back, residue as documented"
else
  echo "FAIL  /ungreen: residue differs from residue-expected.txt:"
  sed 's/^/      /' "$FL_WORK/residue-check.txt"
  FL_FAILED=1
fi

fl_unattended status3 "$exe" "$FL_ROOT_WIN" /status
fl_check "/status after ungreening: exit code 1" "$FL_EXIT" 1

# /securefolder:on where the file system keeps no access rights it is given (Wine): the
# rights are set and read back, still the user's, so the run ends before any tool ran and
# says so; ungreening then gives the descriptors it kept back.
rm -f "$FL_TOOL_LOG_FILE"
fl_unattended secure "$exe" 'C:\' /green /securefolder:on
fl_check "/green /securefolder:on under Wine: exit code 1603" "$FL_EXIT|$FL_WINDOWS" "1603|"
fl_check "/green /securefolder:on under Wine: the securing did not take, said so" \
  "$(fl_out secure | grep -c '保护本文件夹后，其他用户仍能更改')" 1
fl_check "/green /securefolder:on under Wine: no tool started" \
  "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null)" ""
fl_unattended unsecure "$exe" 'C:\' /ungreen /securefolder:off
fl_check "/ungreen after it: exit code 0" "$FL_EXIT|$FL_WINDOWS" "0|"

fl_e2e_result
