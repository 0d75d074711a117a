#!/usr/bin/env bash
# one_run_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# One run at a time: while a first Fernlight greens (held at its InterBase step by the
# stand-in's gate), a second one started from the same folder refuses to green and to
# ungreen, through its window and from the command line (exit code 1618), names the folder
# the other works in and changes nothing; the first then ends as it would alone.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
wf() { fl_winpath "$FL_WORK/$1"; }
gate=$WINEPREFIX/drive_c/fl-gate
export FL_TOOL_GATE='instsvc.exe=C:\fl-gate'
rm -f "$FL_TOOL_LOG_FILE" "$gate".*

fl_folder_no first
fl_start_program timeout 600000 dump "$(wf first-before.txt)" click ButtonGreen "${FL_NO[@]}" \
  message "$(wf first-msg.txt)" press OK dump "$(wf first-after.txt)" close &
first=$!
held() { [ -e "$gate.waiting" ]; }
fl_wait_until "$first" held
fl_check "premise: the first run is at work, held at instsvc" "$(held && echo yes)" yes

# The machine while the first run waits: what the second must leave as it is. Read while
# the first still runs (wineserver -w would wait for it), through the registry editor.
live_registry() { # OUT
  local root
  : >"$1"
  for root in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER; do
    fl_wine regedit /e "$(fl_winpath "$1.part")" "$root" </dev/null 2>>"$FL_WORK/reg.log"
    iconv -f UTF-16LE -t UTF-8 "$1.part" | tr -d '\r' >>"$1"
  done
  rm -f "$1.part"
}
live_registry "$FL_WORK/reg-during.txt"
fl_check "premise: the first run's import is in the registry read while it waits" \
  "$(grep -ci '^\[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0\]$' "$FL_WORK/reg-during.txt")" 1
cp -a "$FL_ROOT" "$FL_WORK/root-during"
cp "$FL_TOOL_LOG_FILE" "$FL_WORK/tools-during.txt"

fl_start_program timeout 120000 click ButtonGreen message "$(wf second-green-msg.txt)" press OK \
  click ButtonUnGreen message "$(wf second-ungreen-msg.txt)" press OK close
fl_check "second: clicked through and closed" "$?" 0
for b in green ungreen; do
  # The process number is the first run's, whatever Wine gave it.
  fl_check "second $b: another Fernlight is at work, in this folder" \
    "$(sed 's/（进程号[0-9][0-9]*）/（进程号N）/' "$FL_WORK/second-$b-msg.txt" 2>/dev/null)" \
    "caption=\"Fernlight 1.1\" icon=error
text=\"另一个Fernlight正在工作（进程号N），它处理的文件夹是：\\n$FL_ROOT_WIN\\n请等它结束后再试。本次没有做任何更改。\""
done
# Unattended, the same refusal has an exit code of its own.
fl_unattended busy "$FL_ROOT_WIN\\fernlight.exe" "$FL_ROOT_WIN" /green
fl_check "second /green: exit code 1618, no window" "$FL_EXIT|$FL_WINDOWS" "1618|"
fl_check "second /green: another Fernlight is at work" \
  "$(fl_out busy | grep -c '另一个Fernlight正在工作')" 1
live_registry "$FL_WORK/reg-after-second.txt"
fl_check_unchanged "second" "as the first run left it" "$FL_WORK/reg-during.txt" \
  "$FL_WORK/reg-after-second.txt" "$FL_WORK/root-during"
fl_check "second: no outside command ran" "$(cmp -s "$FL_TOOL_LOG_FILE" \
  "$FL_WORK/tools-during.txt" && echo none)" none

# Let the first run go on.
touch "$gate.open"
wait "$first"
fl_check "first: clicked through and closed" "$?" 0
fl_check_message first "$FL_GREEN_DONE"
d=$FL_WORK/first-after.txt
fl_check "first: progress bar full" "$(fl_field "$d" ProgressBar pos)/$(
  fl_field "$d" ProgressBar max)" "$FL_GREEN_STEPS/$FL_GREEN_STEPS"
fl_check_tools register
fl_reg_snapshot "$FL_WORK/reg-green.txt"
fl_check "first: greened" "$(fl_reg_value "$FL_WORK/reg-green.txt" \
  "HKLM\\$FL_SW\\Embarcadero\\BDS\\22.0" RootDir)" "sz:$FL_ROOT_WIN\\"

# Once the first has ended, the lock is free again: a second run ungreens.
unset FL_TOOL_GATE
fl_click_through ungreen ButtonUnGreen
fl_check "after: ungreen clicked through" "$?" 0
fl_check "after: ungreen ran" "$(grep -c '卸载成功！' "$FL_WORK/ungreen-msg.txt")" 1

fl_e2e_result
