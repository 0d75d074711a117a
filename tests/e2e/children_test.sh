#!/usr/bin/env bash
# children_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# The programs Fernlight starts, seen from outside, with the sample in a fresh prefix:
#   1. while an outside tool is held open (instsvc, a tregsvr registration, and
#      when ungreening instsvc again) the main window answers WM_NULL; the runs then end as
#      they would;
#   2. the program killed while caspol keeps security off (the stand-in held open) and a
#      regasm runs (its gate never opens): caspol and the tool end with it, and the next
#      green works.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
wf() { fl_winpath "$FL_WORK/$1"; }
# gates TOOL...: each tool named waits at its gate, WORKDIR/gate-TOOL (the recorder's
# FL_TOOL_GATE), until the test opens it.
gates() {
  local tool list=""
  rm -f "$FL_WORK"/gate-*
  for tool in "$@"; do list+=",$tool=$(wf "gate-$tool")"; done
  export FL_TOOL_GATE=${list#,}
}

# when NAME TOOL: waits until TOOL waits at its gate (or, for caspol, has logged its line),
# or the run has ended.
waiting() {
  [ -e "$FL_WORK/gate-$1.waiting" ] || { [ "$1" = caspol.exe ] &&
    grep -q "^caspol.exe"$'\t' "$FL_TOOL_LOG_FILE" 2>/dev/null; }
}
when() {
  fl_wait_until "$driver" waiting "$2"
  fl_check "$1: $2 started" "$(waiting "$2" && echo yes)" yes
}

# answers NAME TOOL: while TOOL waits at its gate, the main window answers; then the gate
# opens.
answers() {
  when "$1" "$2"
  rm -f "$FL_WORK/$1-answer.txt"
  fl_drive attach answers 20000 "$(wf "$1-answer.txt")"
  fl_check "$1: the main window answers while $2 runs" \
    "$(cat "$FL_WORK/$1-answer.txt" 2>/dev/null)" answered
  touch "$FL_WORK/gate-$2.open"
}

# left: the outside tools and caspol still running in the prefix.
left() { fl_prefix_processes | grep -ciE 'caspol|regasm|tregsvr|instsvc|gacutil'; }

# run_in_background NAME BUTTON: clicks BUTTON (answering ungreen's question with Yes) and
# waits for the message that ends the click, in the background (its process id in $driver).
run_in_background() {
  local yes=()
  rm -f "$FL_WORK/$1-msg.txt"
  [ "$2" = ButtonUnGreen ] && yes=(message "$(wf "$1-question.txt")" press 6)
  fl_folder_no "$1"
  fl_start_program timeout 600000 click "$2" "${yes[@]}" "${FL_NO[@]}" \
    message "$(wf "$1-msg.txt")" press OK close &
  driver=$!
}

# ---- 1. the window answers while tools run
rm -f "$FL_TOOL_LOG_FILE"
gates instsvc.exe tregsvr.exe
run_in_background green ButtonGreen
answers green-interbase instsvc.exe
answers green-register tregsvr.exe
wait "$driver"
fl_check "green: clicked through and closed" "$?" 0
fl_check_message green "$FL_GREEN_DONE"
fl_check_tools register

rm -f "$FL_TOOL_LOG_FILE"
gates instsvc.exe
run_in_background ungreen ButtonUnGreen
answers ungreen-interbase instsvc.exe
wait "$driver"
fl_check "ungreen: clicked through and closed" "$?" 0
fl_check "ungreen: success message" "$(grep -c '卸载成功！' "$FL_WORK/ungreen-msg.txt")" 1

# ---- 2. killed while caspol keeps security off and a regasm runs
rm -f "$FL_TOOL_LOG_FILE"
gates regasm.exe
fl_folder_no killed
fl_start_program timeout 600000 click ButtonGreen "${FL_NO[@]}" &
driver=$!
when killed caspol.exe
when killed regasm.exe
fl_check "killed: caspol and a regasm run" "$([ "$(left)" -ge 2 ] && echo yes)" yes
fl_drive attach kill
fl_check "killed: the program was killed" "$?" 0
wait "$driver" 2>/dev/null
# The job ends them with the program; a Linux process takes a moment to go. One that
# stays keeps this wait going until ctest's timeout.
until [ "$(left)" = 0 ]; do sleep 0.05; done
fl_check "killed: no caspol and no tool left running" "$(left)" 0

# The next green works.
rm -f "$FL_TOOL_LOG_FILE"
unset FL_TOOL_GATE
fl_click_through after-kill ButtonGreen
fl_check "after the kill: clicked through" "$?" 0
fl_check_message after-kill "$FL_GREEN_DONE"
fl_check "after the kill: nothing left running" "$(left)" 0

fl_e2e_result
