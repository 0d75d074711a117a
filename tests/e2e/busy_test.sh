#!/usr/bin/env bash
# busy_test.sh ARCH BIN WORKDIR
#
# Runs fl_busy_probe, which links the program's busy window, in a fresh Wine prefix: its
# checks of size, place, frame, text, animation and clean-up, then a screenshot of the busy
# window over the stand-in main window (WORKDIR/busy.png).
set -u
. "$(dirname "$0")/lib.sh"
FL_BIN=$2
fl_e2e_begin "$1" "$3"

probe=$FL_BIN/fl_busy_probe.exe
fl_wine "$probe" check >"$FL_WORK/probe.log" 2>&1 </dev/null
rc=$?
cat "$FL_WORK/probe.log"
fl_check "busy window checks" "$rc" 0

rect=$FL_WORK/busy-rect.txt done=$FL_WORK/busy-done
fl_wine "$probe" hold "$(fl_winpath "$rect")" "$(fl_winpath "$done")" \
  >>"$FL_WORK/probe.log" 2>&1 </dev/null &
hold=$!
fl_wait_until "$hold" test -s "$rect"
if [ -s "$rect" ]; then
  fl_screenshot "$rect" "$FL_WORK/busy.png"
  fl_check "screenshot of the busy window" "$?" 0
else
  fl_check "the probe showed the busy window for the screenshot" "no" "yes"
fi
touch "$done"
wait "$hold"
fl_check "the probe ended after the screenshot" "$?" 0

fl_e2e_result
