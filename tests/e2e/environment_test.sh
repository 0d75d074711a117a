#!/usr/bin/env bash
# environment_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# What the user's own account can set does not steer the elevated program, and a restore
# cut off part way is finished at the next start, through the real program under Wine:
#   1. WINDIR set in HKCU\Environment (Wine gives it to every program started afterwards,
#      as Windows does at the next logon) to a folder with a copy of every tool: greening
#      starts nothing below it and copies nothing into it;
#   2. a crafted environment backup (COR_PROFILER_PATH added, a folder any user can write
#      put in front of Path) restored unattended without /yes changes no machine-wide
#      value, lists each on the console and still restores the user's own; with /yes it
#      imports them;
#   3. a fresh restore killed after it removed the version's settings (the registry editor
#      held at a gate): /status mentions it, and the next start of the window offers the
#      safety copy back and restores the settings.
# Wine's cmd runs no AutoRun command (with /D or without), so that /D keeps it out is shown
# by the host tests only.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"
exe="$FL_ROOT_WIN\\fernlight.exe"
# green_lib.sh has a w() of its own.
wp() { fl_winpath "$FL_WORK/$1"; }
# UTF-8 lines on standard input as a registry file: UTF-16 with its mark, CR LF line ends.
utf16() { { printf '\xff\xfe'; sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } >"$1"; }
machine_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# reg_data KEY NAME: the value's data as reg query shows it, "<none>" when missing.
reg_data() {
  local out
  out=$(fl_reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | grep -i "^ *$2 ") || {
    echo "<none>"
    return
  }
  sed -E 's/^ *[^ ]+ +REG_[A-Z_]+ +//' <<<"$out"
}

# ---- 1. WINDIR from the user's environment
fl_green_setup || exit 1
evil=$WINEPREFIX/drive_c/evil
for t in regedit.exe system32/cmd.exe system32/regedit.exe syswow64/cmd.exe \
  Microsoft.NET/Framework/v4.0.30319/regasm.exe Microsoft.NET/Framework/v2.0.50727/caspol.exe \
  Microsoft.NET/Framework64/v4.0.30319/regasm.exe; do
  mkdir -p "$(dirname "$evil/$t")"
  cp "$FL_BIN/fl_recorder.exe" "$evil/$t"
done
mkdir -p "$evil/Fonts" "$evil/system32" "$evil/syswow64" "$evil/Sysnative"
(cd "$evil" && find . -type f | sort) >"$FL_WORK/evil-before.txt"
fl_reg32 add 'HKCU\Environment' /v WINDIR /t REG_SZ /d 'C:\evil' /f
WINEPREFIX=$WINEPREFIX wineserver -w
fl_check "premise: a program started now has WINDIR=C:\\evil" \
  "$(fl_wine cmd /c echo %WINDIR% </dev/null 2>/dev/null | tr -d '\r')" 'C:\evil'
fl_run_checked green ButtonGreen "$FL_GREEN_DONE" "$FL_GREEN_STEPS" register 1
fl_check "WINDIR: no tool below C:\\evil started" "$(grep -ci 'evil' "$FL_TOOL_LOG_FILE")" 0
fl_check "WINDIR: nothing copied into C:\\evil" \
  "$(cd "$evil" && find . -type f | sort | diff "$FL_WORK/evil-before.txt" -)" ""
fl_check "WINDIR: the fonts went to the system's Windows folder" \
  "$(ls "$WINEPREFIX/drive_c/windows/Fonts" | grep -c 'Hack-Bold.ttf')" 1
fl_reg32 delete 'HKCU\Environment' /v WINDIR /f

# ---- 2. a crafted environment backup, unattended
crafted=$WINEPREFIX/drive_c/crafted-env.reg
path_before=$(reg_data "$machine_env" Path)
{
  echo 'Windows Registry Editor Version 5.00'
  echo
  echo "[${machine_env/HKLM/HKEY_LOCAL_MACHINE}]"
  echo '"COR_PROFILER_PATH"="C:\\Users\\Public\\p.dll"'
  echo '"Path"="C:\\Users\\Public\\x;C:\\windows\\system32"'
  echo
  echo '[HKEY_CURRENT_USER\Environment\]'
  echo '"FL_USER"="mine"'
} | utf16 "$crafted"
fl_unattended crafted "$exe" "$FL_ROOT_WIN" '/restore:C:\crafted-env.reg'
fl_check "crafted, no /yes: exit code 1, no window" "$FL_EXIT|$FL_WINDOWS" "1|"
fl_check "crafted, no /yes: the console lists the added value" \
  "$(fl_out crafted | grep -c '^COR_PROFILER_PATH：新增 “C:\\Users\\Public\\p.dll”$')" 2
fl_check "crafted, no /yes: the console lists Path with its new data whole" \
  "$(fl_out crafted | grep -cF 'Path：')" 2
fl_check "crafted, no /yes: the new Path data stands there" \
  "$(fl_out crafted | grep -cF '→ “C:\Users\Public\x;C:\windows\system32”')" 2
fl_check "crafted, no /yes: answered No for want of /yes" \
  "$(fl_out crafted | grep -c '^否（没有给 /yes')" 1
fl_check "crafted, no /yes: says the machine's variables were not changed" \
  "$(fl_out crafted | grep -c '本机的系统环境变量没有更改')" 1
fl_check "crafted, no /yes: COR_PROFILER_PATH not set" \
  "$(reg_data "$machine_env" COR_PROFILER_PATH)" "<none>"
fl_check "crafted, no /yes: Path unchanged" "$(reg_data "$machine_env" Path)" "$path_before"
fl_check "crafted, no /yes: the user's own value restored" \
  "$(reg_data 'HKCU\Environment' FL_USER)" mine
fl_reg32 delete 'HKCU\Environment' /v FL_USER /f
fl_unattended crafted-yes "$exe" "$FL_ROOT_WIN" '/restore:C:\crafted-env.reg' /yes
fl_check "crafted, /yes: exit code 0" "$FL_EXIT|$FL_WINDOWS" "0|"
fl_check "crafted, /yes: answered Yes" "$(fl_out crafted-yes | grep -c '^是（/yes）')" 1
fl_check "crafted, /yes: COR_PROFILER_PATH set" \
  "$(reg_data "$machine_env" COR_PROFILER_PATH)" 'C:\Users\Public\p.dll'
fl_check "crafted, /yes: the user's own value restored" \
  "$(reg_data 'HKCU\Environment' FL_USER)" mine
fl_reg32 delete "$machine_env" /v COR_PROFILER_PATH /f
fl_reg32 add "$machine_env" /v Path /t REG_EXPAND_SZ /d "$path_before" /f

# ---- 3. a fresh restore killed after its removal
v22='HKCU\Software\Embarcadero\BDS\22.0'
kept=$WINEPREFIX/drive_c/ProgramData/FernlightProtected
fl_reg32 add "$v22\\Globals" /v FL_Setting /t REG_SZ /d 'kept value' /f
{
  echo 'Windows Registry Editor Version 5.00'
  echo
  echo '[HKEY_CURRENT_USER\Software\Embarcadero\BDS\22.0]'
  echo '"FL_New"="new"'
} | utf16 "$WINEPREFIX/drive_c/new-RAD Studio 11.reg"
# The registry editor the program starts (the system folder has none in Wine's prefix):
# held at a gate, so that the run is killed after the removal, before anything is imported.
regedit=$WINEPREFIX/drive_c/windows/regedit.exe
cp "$regedit" "$FL_WORK/regedit.orig"
cp "$FL_BIN/fl_recorder.exe" "$regedit"
export FL_TOOL_GATE="regedit.exe=$(wp gate-regedit)"
fl_start_program timeout 600000 select-combo ComboBoxRestore 1 click ButtonRestore \
  file-dialog 'C:\new-RAD Studio 11.reg' message "$(wp fresh-question.txt)" press 6 &
driver=$!
fl_wait_until "$driver" test -e "$FL_WORK/gate-regedit.waiting"
fl_check "killed: the registry editor was started for the import" \
  "$([ -e "$FL_WORK/gate-regedit.waiting" ] && echo yes)" yes
# The restore waits for the editor without handling window messages, so the driver cannot
# reach the window: the process is killed from outside, as a power cut would end it.
program_pid() { # the driver names the program among its arguments: not that one
  local p line
  for p in $(fl_prefix_pids "$WINEPREFIX"); do
    line=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)
    grep -qi 'fernlight\.exe' <<<"$line" && ! grep -qi 'fl_driver' <<<"$line" && echo "$p"
  done
}
pid=$(program_pid | head -n 1)
[ -n "$pid" ] && kill -KILL "$pid"
# A killed process takes a moment to go; one that stays keeps this going until ctest's
# timeout.
while [ -n "$pid" ] && [ -n "$(program_pid)" ]; do sleep 0.05; done
fl_check "killed: the program was killed" "$([ -n "$pid" ] && [ -z "$(program_pid)" ] && echo yes)" yes
wait "$driver" 2>/dev/null
until [ "$(fl_prefix_processes | grep -ci 'regedit')" = 0 ]; do sleep 0.05; done
fl_check "killed: the registry editor ended with it" "$(fl_prefix_processes | grep -ci 'regedit')" 0
unset FL_TOOL_GATE
cp "$FL_WORK/regedit.orig" "$regedit"
fl_check "killed: the settings were removed" "$(reg_data "$v22\\Globals" FL_Setting)" "<none>"
journal=$(cd "$kept" && ls -- 恢复记录-*-"RAD Studio 11.journal" 2>/dev/null)
safety=$(cd "$kept" && ls -- 恢复前备份-*-"RAD Studio 11.reg" 2>/dev/null)
fl_check "killed: one journal entry left" "$(grep -c . <<<"$journal")" 1
fl_check "killed: the journal names the file, the safety copy and the version" "$(
  iconv -f UTF-16LE -t UTF-8 "$kept/$journal" 2>/dev/null | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//' |
    grep -E '^(version|branch|file|safety)=')" "version=RAD Studio 11
branch=Software\\Embarcadero\\BDS\\22.0
file=C:\\new-RAD Studio 11.reg
safety=C:\\ProgramData\\FernlightProtected\\$safety"

fl_unattended status "$exe" "$FL_ROOT_WIN" /status
fl_check "/status: exit code as greened" "$FL_EXIT" 0
fl_check "/status: mentions the cut-off restore" \
  "$(fl_out status | grep -c "^上次恢复RAD Studio 11设置时被中断")" 1

fl_start_program timeout 120000 message "$(wp offer.txt)" press 6 message "$(wp offered.txt)" \
  press OK close
fl_check "next start: offered, answered and closed" "$?" 0
fl_check "next start: the question names the safety copy" \
  "$(grep -cF "恢复前的备份：C:\\ProgramData\\FernlightProtected\\$safety" "$FL_WORK/offer.txt")" 1
fl_check "next start: says the settings are back" \
  "$(grep -c '已用恢复前的备份还原RAD Studio 11的原有设置' "$FL_WORK/offered.txt")" 1
fl_check "next start: the setting is back" "$(reg_data "$v22\\Globals" FL_Setting)" 'kept value'
fl_check "next start: nothing of the cut-off import" "$(reg_data "$v22" FL_New)" "<none>"
fl_check "next start: the journal entry cleared, the safety copy kept" \
  "$(ls "$kept" | grep -c '\.journal$') $(ls "$kept" | grep -cF "$safety")" "0 1"

fl_e2e_result
