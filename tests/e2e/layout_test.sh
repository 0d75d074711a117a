#!/usr/bin/env bash
# layout_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# The main window as the system draws it, at 96 DPI and at 144 DPI: client area, border
# style and the places of a few controls, which must scale with the monitor's DPI. One
# screenshot per DPI lands in WORKDIR.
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
# What the program's own scaling gives: value * dpi / 96, rounded half up.
s() { echo $((($1 * $2 + 48) / 96)); }
srect() { echo "$(s "$1" "$5"),$(s "$2" "$5"),$(s "$3" "$5"),$(s "$4" "$5")"; }

for dpi in 96 144; do
  echo "--- $dpi DPI"
  fl_reg32 add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
  # The font and DPI settings are read when the prefix's server starts.
  wineserver -k >/dev/null 2>&1
  wineserver -w
  dump=$FL_WORK/main-$dpi.txt
  fl_start_program window "Fernlight 1.1" \
    "$(fl_winpath "$dump")" rect "$(fl_winpath "$FL_WORK/rect-$dpi.txt")"
  fl_check "$dpi: program started and dumped" "$?" 0
  fl_screenshot "$FL_WORK/rect-$dpi.txt" "$FL_WORK/main-$dpi.png" || echo "(no screenshot)"
  fl_drive attach close
  fl_check "$dpi: program closed" "$?" 0

  fl_check "$dpi: client area" "$(win_field "$dump" client)" "$(s 524 $dpi)x$(s 627 $dpi)"
  fl_check "$dpi: caption" "$(win_field "$dump" caption)" 1
  fl_check "$dpi: fixed border" "$(win_field "$dump" resizable)" 0
  # id left top width height, in client coordinates at 96 DPI.
  while read -r id l t w h what; do
    fl_check "$dpi: $what" "$(child_rect "$dump" "$id")" "$(srect "$l" "$t" "$w" "$h" "$dpi")"
  done <<'ROWS'
1006 441 575 75 25 ButtonExit
1009 0 610 524 17 ProgressBar
1101 16 24 201 181 CheckListBoxFile
1102 176 6 48 17 CheckBoxAllFile
1218 462 6 48 17 CheckBoxAllOption
1311 306 221 201 17 CheckBoxCheckAndroid
1305 70 271 405 21 EditSDKPath
1501 462 334 48 17 CheckBoxAllBackup
1529 378 536 129 17 CheckBoxBackup5
ROWS
done

fl_e2e_result
