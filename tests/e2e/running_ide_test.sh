#!/usr/bin/env bash
# running_ide_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# What the program asks before it changes something: with the folder's bds.exe running,
# greening (started by Enter on the focused 绿化 button) stops at a Retry/Cancel question
# that names it, and Cancel leaves the registry and the program folder as they were, with
# no run log and no success message; a restore waits for it likewise; ungreening asks
# Yes/No with No the default, and No changes nothing; Enter with the focus anywhere but on
# a button does nothing. Once the IDE has ended, greening works.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
w() { fl_winpath "$FL_WORK/$1"; }
# Greened, as far as ungreening can tell, by an earlier version: the version key leads here
# (a folder never greened is refused before anything is asked).
fl_reg32 add "HKLM\\SOFTWARE\\Embarcadero\\BDS\\22.0" /v RootDir /d "$FL_ROOT_WIN" /f
fl_reg_snapshot "$FL_WORK/reg-before.txt"
# The first start seeds Extra\ConfigOrg; that is start-up, not greening.
fl_start_program close
cp -a "$FL_ROOT" "$FL_WORK/root-before"

# The stand-in bds.exe stays running, at its gate, until the test opens the gate.
ide_gate=$FL_WORK/ide-gate
FL_TOOL_GATE="bds.exe=$(fl_winpath "$ide_gate")" fl_wine "$FL_ROOT/bin/bds.exe" \
  >"$FL_WORK/bds.out" 2>&1 </dev/null &
ide=$!
fl_wait_until "$ide" test -e "$ide_gate.waiting"
fl_check "premise: the folder's bds.exe runs" "$(grep -c '^bds\.exe' "$FL_TOOL_LOG_FILE")" 1

fl_start_program \
  focus "$(w focus-start.txt)" key enter message "$(w green-question.txt)" \
  buttons "$(w green-buttons.txt)" press 2 \
  click ButtonRestore message "$(w restore-question.txt)" press 2 \
  click ButtonUnGreen message "$(w ungreen-question.txt)" buttons "$(w ungreen-buttons.txt)" \
  press 7 \
  click CheckBoxAllFile click CheckBoxAllFile focus "$(w focus-box.txt)" key enter key tab \
  focus "$(w focus-after.txt)" dump "$(w after.txt)" close
fl_check "worked through the window" "$?" 0

question() { # FILE: icon|text
  printf '%s|%s' "$(sed -n '1s/.* icon=//p' "$1")" "$(sed -n '2s/^text="\(.*\)"$/\1/p' "$1")"
}
fl_check "the window opens with the focus on 绿化" "$(cat "$FL_WORK/focus-start.txt")" ButtonGreen
got=$(question "$FL_WORK/green-question.txt")
want="warning|以下程序正在运行，绿化前请先关闭：\\n$FL_ROOT_WIN\\bin\\bds.exe（进程号"
fl_check "Enter on 绿化 greens, and greening waits for the IDE: $got" "$(
  [[ ${got#"$want"} =~ ^[0-9]+）\\n关闭后请点“重试”；点“取消”则不做任何更改。$ ]] && echo named)" named
fl_check "Retry and Cancel" "$(cat "$FL_WORK/green-buttons.txt")" "4* 2"
fl_check "restore waits for any bds.exe" \
  "$(question "$FL_WORK/restore-question.txt" | grep -c "^warning|以下程序正在运行，恢复前请先关闭：")" 1
fl_check "ungreen asks first, saying that no record was found" \
  "$(question "$FL_WORK/ungreen-question.txt" | grep -c '^question|没有找到可信的绿化前记录。这个文件夹是由早期版本绿化的')" 1
fl_check "Yes and No, No the default" "$(cat "$FL_WORK/ungreen-buttons.txt")" "6 7*"
fl_check "Enter with the focus on a check box" "$(cat "$FL_WORK/focus-box.txt") $(
  cat "$FL_WORK/focus-after.txt")" "CheckBoxAllFile CheckListBoxFile"
fl_check "nothing ran: progress bar untouched, window usable" \
  "$(fl_field "$FL_WORK/after.txt" ProgressBar pos) $(fl_field "$FL_WORK/after.txt" ButtonGreen enabled)" \
  "0 1"

touch "$ide_gate.open"
wait "$ide"
fl_check "premise: the IDE has ended" "$?" 0
fl_reg_snapshot "$FL_WORK/reg-refused.txt"
# Wine rewrites its display and monitor entries on its own.
fl_check "refused: registry unchanged" "$(diff "$FL_WORK/reg-before.txt" \
  "$FL_WORK/reg-refused.txt" | grep '^[<>]' | grep -vcE '\\Enum\\DISPLAY\\|\{4D36E96')" 0
fl_check "refused: program folder unchanged" \
  "$(diff -r "$FL_WORK/root-before" "$FL_ROOT" | wc -l)" 0
fl_check "refused: the log's last run refused" "$(fl_log_last | sed -n \
  's/^结束：用时 [0-9.]* 秒，//p')" "结果：拒绝，未做任何更改"
fl_check "refused: no outside command run" \
  "$(grep -vc '^bds\.exe' "$FL_TOOL_LOG_FILE" 2>/dev/null || true)" 0

# Once the IDE has ended, greening goes ahead.
fl_run_checked green ButtonGreen "$FL_GREEN_DONE" "$FL_GREEN_STEPS" register 1

fl_e2e_result
