#!/usr/bin/env bash
# layout_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# The main window as the system draws it, at 96 DPI and at 144 DPI: client area, border
# style and the places of a few controls, which must scale with the monitor's DPI; then a
# WM_DPICHANGED as Windows sends it when the window moves to a monitor of another DPI; and
# on screens too short for the window at their DPI (168 DPI on 1280x1024, 120 DPI on
# 1366x768), a smaller scale at which the window and every control lie inside the work
# area. One screenshot per case lands in WORKDIR.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"
fl_sample --catalog || exit 1

win_field() { # DUMP KEY
  local head
  head=$(head -n 1 "$1")
  head=${head%% text=\"*}
  printf '%s' "$head" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
child_rect() { # DUMP ID
  local line
  line=$(grep -m1 "^child id=$2 class=" "$1") || { echo "<no child $2>"; return; }
  line=${line%% text=\"*}
  printf '%s' "$line" | tr ' ' '\n' | sed -n 's/^rect=//p'
}
# What the program's own scaling gives: value * scale / 96, rounded half up.
s() { echo $((($1 * $2 + 48) / 96)); }
srect() { echo "$(s "$1" "$5"),$(s "$2" "$5"),$(s "$3" "$5"),$(s "$4" "$5")"; }

# set_dpi DPI: the system DPI of the prefix, read when its server starts.
set_dpi() {
  fl_reg32 add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
  wineserver -k >/dev/null 2>&1
  wineserver -w
}

# check_layout WHAT DUMP SCALE: the client area and the places of a few controls, in client
# coordinates, at the scale (96 = as designed).
check_layout() {
  local what=$1 dump=$2 scale=$3 id l t w h name
  fl_check "$what: client area" "$(win_field "$dump" client)" "$(s 524 "$scale")x$(s 627 "$scale")"
  while read -r id l t w h name; do
    fl_check "$what: $name" "$(child_rect "$dump" "$id")" "$(srect "$l" "$t" "$w" "$h" "$scale")"
  done <<'ROWS'
1001 8 575 75 25 ButtonGreen
1006 441 575 75 25 ButtonExit
1009 0 610 524 17 ProgressBar
1101 16 24 201 181 CheckListBoxFile
1102 176 6 48 17 CheckBoxAllFile
1218 462 6 48 17 CheckBoxAllOption
1311 306 221 201 17 CheckBoxCheckAndroid
1305 70 271 405 21 EditSDKPath
1501 462 334 48 17 CheckBoxAllBackup
1531 246 355 126 17 CheckBoxBackup13
1530 378 355 129 17 CheckBoxBackup12
1510 246 373 126 17 CheckBoxBackup11
1529 378 536 129 17 CheckBoxBackup5
ROWS
}

for dpi in 96 144; do
  echo "--- $dpi DPI"
  set_dpi "$dpi"
  dump=$FL_WORK/main-$dpi.txt
  fl_start_program window "Fernlight 1.1" \
    "$(fl_winpath "$dump")" rect "$(fl_winpath "$FL_WORK/rect-$dpi.txt")"
  fl_check "$dpi: program started and dumped" "$?" 0
  fl_screenshot "$FL_WORK/rect-$dpi.txt" "$FL_WORK/main-$dpi.png" || echo "(no screenshot)"
  fl_check "$dpi: caption" "$(win_field "$dump" caption)" 1
  fl_check "$dpi: fixed border" "$(win_field "$dump" resizable)" 0
  check_layout "$dpi" "$dump" "$dpi"

  if [ "$dpi" = 96 ]; then
    # A new prefix has Wine's own visual style on: the list ticks are its check-box part,
    # pixel for pixel the box of the check box beside them.
    fl_drive attach compare-ticks "$(fl_winpath "$FL_WORK/ticks-themed.txt")"
    fl_check "visual style on: list tick as the check box" "$(cat "$FL_WORK/ticks-themed.txt")" \
      "differ=0 of $((13 * 13))"
    # Moved to a 144 DPI monitor and back: the window lays itself out again each time.
    now=$FL_WORK/rect-96.txt
    for to in 144 96; do
      read -r left top width height <"$now"
      moved=$FL_WORK/main-96-to-$to.txt
      fl_drive attach dpi-changed "$to" "$left" "$top" "$(s "$width" $((to * 96 / dpi)))" \
        "$(s "$height" $((to * 96 / dpi)))" window "Fernlight 1.1" "$(fl_winpath "$moved")" \
        rect "$(fl_winpath "$FL_WORK/rect-96-to-$to.txt")"
      fl_check "WM_DPICHANGED to $to: answered and dumped" "$?" 0
      fl_screenshot "$FL_WORK/rect-96-to-$to.txt" "$FL_WORK/main-96-to-$to.png" ||
        echo "(no screenshot)"
      check_layout "WM_DPICHANGED to $to" "$moved" "$to"
      now=$FL_WORK/rect-96-to-$to.txt
      dpi=$to
    done
    # The browse buttons read "…", and greyed once the Android paths are switched off.
    fl_drive attach dump "$(fl_winpath "$FL_WORK/browse-on.txt")" click CheckBoxGreenAndroid \
      dump "$(fl_winpath "$FL_WORK/browse-off.txt")"
    fl_check "browse buttons: driven" "$?" 0
    fl_screenshot "$now" "$FL_WORK/browse-disabled.png" || echo "(no screenshot)"
    for b in ButtonJDKPath ButtonSDKPath ButtonNDKPath; do
      fl_check "$b" "$(fl_field "$FL_WORK/browse-on.txt" $b text) $(
        fl_field "$FL_WORK/browse-on.txt" $b enabled) $(fl_field "$FL_WORK/browse-off.txt" $b enabled)" \
        "… 1 0"
    done
    fl_drive attach click CheckBoxGreenAndroid
  fi
  fl_drive attach close
  fl_check "$dpi: program closed" "$?" 0
done

# With the visual style off the ticks are the classic frame control, again as the check
# boxes beside them.
echo "--- visual style off"
set_style() {
  fl_reg32 add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive \
    /t REG_SZ /d "$1" /f
  set_dpi 96
}
set_style 0
fl_start_program rect "$(fl_winpath "$FL_WORK/rect-classic.txt")" \
  compare-ticks "$(fl_winpath "$FL_WORK/ticks-classic.txt")"
fl_check "classic: program started" "$?" 0
fl_check "visual style off: list tick as the check box" "$(cat "$FL_WORK/ticks-classic.txt")" \
  "differ=0 of $((13 * 13))"
fl_screenshot "$FL_WORK/rect-classic.txt" "$FL_WORK/main-classic.png" || echo "(no screenshot)"
fl_drive attach close
fl_check "classic: program closed" "$?" 0
set_style 1

# A screen too short for the window at its DPI.
for case in 168:1280x1024 120:1366x768; do
  dpi=${case%%:*} screen=${case#*:}
  name=$dpi-$screen
  echo "--- $dpi DPI on $screen"
  set_dpi "$dpi"
  fl_stop_xvfb
  FL_XVFB_SIZE=$screen fl_start_xvfb || exit 1
  dump=$FL_WORK/main-$name.txt
  fl_start_program window "Fernlight 1.1" \
    "$(fl_winpath "$dump")" rect "$(fl_winpath "$FL_WORK/rect-$name.txt")" \
    work-area "$(fl_winpath "$FL_WORK/work-$name.txt")" \
    places "$(fl_winpath "$FL_WORK/places-$name.txt")"
  fl_check "$name: program started and dumped" "$?" 0
  fl_screenshot "$FL_WORK/rect-$name.txt" "$FL_WORK/main-$name.png" || echo "(no screenshot)"
  fl_drive attach close
  fl_check "$name: program closed" "$?" 0

  read -r wl wt wr wb <"$FL_WORK/work-$name.txt"
  read -r left top width height <"$FL_WORK/rect-$name.txt"
  fl_check "$name: work area is the screen less nothing or a task bar" \
    "$([ $((wr - wl)) -le "${screen%x*}" ] && [ $((wb - wt)) -le "${screen#*x}" ] && echo ok)" ok
  fl_check "$name: window inside the work area" \
    "$([ "$left" -ge "$wl" ] && [ "$top" -ge "$wt" ] && [ $((left + width)) -le "$wr" ] &&
      [ $((top + height)) -le "$wb" ] && echo inside)" inside
  # The scale is the largest up to the DPI at which the window fits.
  client=$(win_field "$dump" client)
  fw=$((width - ${client%x*})) fh=$((height - ${client#*x}))
  scale=$dpi
  while [ "$scale" -gt 1 ] && { [ $(($(s 524 "$scale") + fw)) -gt $((wr - wl)) ] ||
    [ $(($(s 627 "$scale") + fh)) -gt $((wb - wt)) ]; }; do
    scale=$((scale - 1))
  done
  fl_check "$name: the window does not fit at $dpi DPI (test premise)" \
    "$([ "$scale" -lt "$dpi" ] && echo smaller)" smaller
  check_layout "$name at scale $scale" "$dump" "$scale"
  # Every control that shows, the buttons of the bottom row among them, lies inside the
  # work area and inside the window.
  outside=$(awk -v wl="$wl" -v wt="$wt" -v wr="$wr" -v wb="$wb" -v l="$left" -v t="$top" \
    -v r=$((left + width)) -v b=$((top + height)) '
    $2 == "visible=1" && ($3 < wl || $4 < wt || $5 > wr || $6 > wb ||
                          $3 < l || $4 < t || $5 > r || $6 > b) { printf "%s ", $1 }
    END { printf "none" }' "$FL_WORK/places-$name.txt")
  fl_check "$name: controls outside" "$outside" none
  fl_check "$name: buttons listed" "$(grep -c '^Button[A-Za-z]* visible=1 ' \
    "$FL_WORK/places-$name.txt")" 9
done

fl_e2e_result
