#!/usr/bin/env bash
# driver_test.sh ARCH BIN WORKDIR: proves fl_driver against fl_testwin, whose controls
# hold states known in advance: what the dump reads, that a click waits for its handler,
# that disabled controls refuse clicks, and both ways of ending the program.
set -u
. "$(dirname "$0")/lib.sh"
FL_BIN=$2
fl_e2e_begin "$1" "$3"

win=$(fl_winpath "$FL_BIN/fl_testwin.exe")
cwd=$(fl_winpath "$FL_WORK")
d1=$FL_WORK/dump1.txt d2=$FL_WORK/dump2.txt d3=$FL_WORK/dump3.txt

fl_drive start "$win" "$cwd" dump "$(fl_winpath "$d1")" click ButtonGreen \
  dump "$(fl_winpath "$d2")" click CheckBoxAllFile dump "$(fl_winpath "$d3")" \
  rect "$(fl_winpath "$FL_WORK/rect.txt")"
fl_check "driver run" "$?" 0
# The window stays open after the driver ends, for the screenshot and a second driver run.
fl_screenshot "$FL_WORK/rect.txt" "$FL_WORK/testwin.png"
fl_check "screenshot" "$?" 0
fl_drive attach close
fl_check "attach to the running program and close it" "$?" 0

# Whole lines, so that the format itself is pinned down.
while IFS= read -r want; do
  if grep -qxF -- "$want" "$d1"; then
    echo "ok    $want"
  else
    echo "FAIL  line missing: $want"
    FL_FAILED=1
  fi
done <<'LINES'
1100 GroupBoxFile enabled=1 visible=1 checked=- text="Delphi文件关联"
1101 CheckListBoxFile enabled=1 visible=1 checked=101 count=3 text=""
1101 CheckListBoxFile[0] checked=1 text=".dpr(BDS.DprFile)"
1101 CheckListBoxFile[1] checked=0 text="单元 "x" C:\a b"
1101 CheckListBoxFile[2] checked=1 text=".pas(BDS.PasFile)"
1401 CheckListBoxFileCB enabled=0 visible=1 checked=01 count=2 text=""
1401 CheckListBoxFileCB[0] checked=0 text=".c(BDS.CFile)"
1401 CheckListBoxFileCB[1] checked=1 text=".h(BDS.HFile)"
1102 CheckBoxAllFile enabled=1 visible=1 checked=1 text="全选"
1202 CheckBoxHelp enabled=1 visible=0 checked=0 text="绿化帮助文档"
1207 CheckBoxBDE enabled=0 visible=1 checked=1 text="绿化 BDE"
1302 EditJDKPath enabled=1 visible=1 checked=- text="C:\RAD\Studio 11\Extra\"
1210 EditRegOwner enabled=1 visible=1 checked=- text="张"三"
1007 Label8 enabled=1 visible=1 checked=- text="恢复选项:"
1215 Label6 enabled=1 visible=1 checked=- text="一\r\n二\t三"
1214 ComboBoxType enabled=1 visible=1 checked=- index=1 count=2 text="原版方式(不支持.Net汉化)"
1214 ComboBoxType[0] checked=- text="增强方式(支持.Net汉化)"
1214 ComboBoxType[1] checked=- text="原版方式(不支持.Net汉化)"
1009 ProgressBar enabled=1 visible=1 checked=- pos=7 min=0 max=30 text=""
1001 ButtonGreen enabled=1 visible=1 checked=- text="绿化"
1002 ButtonUnGreen missing
1529 CheckBoxBackup5 missing
LINES
# The IDs of app/control_ids.h and of the version table's backup boxes.
fl_check "every control ID dumped" "$(wc -l <"$d1")" \
  "$(( $(grep -cE '^[[:space:]]*[A-Za-z0-9_]+ = [0-9]+,' "$FL_REPO/app/control_ids.h") +
    $(grep -cE '^[[:space:]]*\{u"[A-Za-z0-9_]+", [0-9]+,' "$FL_REPO/system/versions.h") + 7 ))"

fl_check "slow handler finished before the click returned" "$(fl_field "$d2" ProgressBar pos)" 30
fl_check "click ran the box's handler" "$(fl_field "$d3" CheckBoxAllFile checked)/$(
  fl_field "$d3" CheckListBoxFile checked)" "0/000"
read -r _ _ w h <"$FL_WORK/rect.txt"
fl_check "window rectangle" "${w}x${h}" "540x380"

# A disabled control refuses the click; the driver fails and ends the program it started.
fl_drive start "$win" "$cwd" click CheckBoxBDE
fl_check "click on a disabled control fails" "$?" 1
fl_drive start "$win" "$cwd" click ButtonExit wait-exit
fl_check "ButtonExit then wait-exit" "$?" 0
tail -n 2 "$FL_WORK/driver.log" | grep -q "exit code 7"
fl_check "exit code of the program reported" "$?" 0
fl_drive start "$win" "$cwd" frobnicate
fl_check "unknown command fails" "$?" 1

# A click whose handler waits in a message box returns once the box shows; the window can
# still be read meanwhile, and the handler has not gone on.
fl_drive start "$win" "$cwd" click ButtonHelp dump "$(fl_winpath "$FL_WORK/dump4.txt")"
fl_check "click returns while a dialog is open" "$?" 0
tail -n 4 "$FL_WORK/driver.log" | grep -qF 'clicked ButtonHelp; dialog "Fernlight 1.1" open'
fl_check "the open dialog is reported" "$?" 0
fl_check "handler still waiting in the dialog" "$(fl_field "$FL_WORK/dump4.txt" ProgressBar pos)" 7

# While the message box holds the main window disabled, no control of it can be clicked.
fl_drive start "$win" "$cwd" click ButtonHelp click ButtonGreen
fl_check "click while the main window is disabled fails" "$?" 1
tail -n 3 "$FL_WORK/driver.log" | grep -qF "the main window is disabled"
fl_check "the refusal names the disabled main window" "$?" 0

# The message box read and answered: caption, icon and text, then OK, after which the
# handler goes on and the click returns.
fl_drive start "$win" "$cwd" click ButtonHelp message "$(fl_winpath "$FL_WORK/message.txt")" \
  press OK dump "$(fl_winpath "$FL_WORK/dump5.txt")"
fl_check "message box read and answered" "$?" 0
fl_check "message box caption and icon" "$(head -n 1 "$FL_WORK/message.txt")" \
  'caption="Fernlight 1.1" icon=information'
fl_check "message box text" "$(sed -n 2p "$FL_WORK/message.txt")" 'text="说明"'
fl_check "handler went on after OK" "$(fl_field "$FL_WORK/dump5.txt" ProgressBar pos)" 1
fl_drive start "$win" "$cwd" timeout 1000 message "$(fl_winpath "$FL_WORK/none.txt")"
fl_check "message without a box fails" "$?" 1

# The prefix's end also stops a Wine process its server does not know: one still starting
# when the server went down escapes wineserver -k and keeps the test's output open. A copy
# of sleep named as the loader stands in for it; one of another prefix must stay.
alive() {
  local s
  s=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
  [ -n "$s" ] && [ "$s" != Z ] && echo yes || echo no
}
mkdir -p "$FL_WORK/straggler"
cp /bin/sleep "$FL_WORK/straggler/wine"
WINEPREFIX=$WINEPREFIX "$FL_WORK/straggler/wine" 600 &
straggler=$!
WINEPREFIX=$WINEPREFIX-other "$FL_WORK/straggler/wine" 600 &
other=$!
until [[ $(readlink "/proc/$straggler/exe") == */wine && $(readlink "/proc/$other/exe") == */wine ]]; do
  sleep 0.05
done
fl_kill_prefix "$WINEPREFIX"
fl_check "a Wine process unknown to the server ends with its prefix" "$(alive "$straggler")" no
fl_check "one of another prefix is left alone" "$(alive "$other")" yes
kill "$other" "$straggler" 2>/dev/null
wait "$other" "$straggler" 2>/dev/null

# A program started while the prefix's server is still exiting: the loader refuses before
# anything ran, and the program is started again. A stand-in loader refuses as Wine's does
# on its first start; one that fails on its own is not started again.
loader=$FL_WORK/straggler/loader
cat >"$loader" <<EOF
#!/bin/sh
echo start >>"$FL_WORK/straggler/starts"
if [ "\$1" = refuse ] && [ ! -f "$FL_WORK/straggler/refused" ]; then
  touch "$FL_WORK/straggler/refused"
  echo "wine: $FL_WINE_SERVER_EXITING." >&2
  exit 1
fi
echo ran
echo "own complaint" >&2
exit 3
EOF
chmod +x "$loader"
got=$(fl_wine_run "$loader" refuse 2>"$FL_WORK/straggler/err")
fl_check "refused while the server exits: started again" \
  "$got $? $(wc -l <"$FL_WORK/straggler/starts")" "ran 3 2"
fl_check "its complaints passed on, the refusal only as a note" \
  "$(grep -c "own complaint" "$FL_WORK/straggler/err") $(grep -cF "$FL_WINE_SERVER_EXITING" \
    "$FL_WORK/straggler/err") $(grep -c "started again" "$FL_WORK/straggler/err")" "1 0 1"
rm -f "$FL_WORK/straggler/starts"
got=$(fl_wine_run "$loader" fail 2>/dev/null)
fl_check "a program that fails on its own runs once" \
  "$got $? $(wc -l <"$FL_WORK/straggler/starts")" "ran 3 1"

fl_e2e_result
