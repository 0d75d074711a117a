#!/usr/bin/env bash
# demo.sh: the whole road on a fresh Debian machine. Installs what is missing, builds the
# win32 preset, lays out a sample unpacked RAD Studio 11 in a 32-bit Wine prefix under
# build/demo, starts Fernlight in it on a private X display, saves a screenshot of its
# window as build/demo/fernlight.png and prints what the window started with.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

step() { printf '\n== %s\n' "$*"; }

step "Packages (scripts/setup-debian.sh)"
bash scripts/setup-debian.sh

step "Build (cmake --preset win32)"
cmake --preset win32
cmake --build --preset win32 -j"$(nproc)"
FL_BIN=$repo/build/win32/bin
program=$FL_BIN/fernlight.exe

. tests/e2e/lib.sh
set +e   # the helpers report failures themselves
step "Wine prefix (32-bit) and display"
fl_e2e_begin 32 "$repo/build/demo"
echo "prefix  $WINEPREFIX"
echo "display $DISPLAY"

step "Sample installation"
root=$WINEPREFIX/drive_c/RAD/Studio\ 11
bash tests/e2e/sample.sh "$root" "$FL_BIN" || exit 1
cp "$program" "$root/fernlight.exe"
echo "C:\\RAD\\Studio 11 = $root"
(cd "$root" && find . -type f | sed 's|^\./|  |' | sort)

step "Start Fernlight"
state=$FL_WORK/start-state.txt
fl_drive start 'C:\RAD\Studio 11\fernlight.exe' 'C:\RAD\Studio 11\' \
  dump "$(fl_winpath "$state")" rect "$(fl_winpath "$FL_WORK/rect.txt")"
started=$?
if [ "$started" = 0 ]; then
  fl_screenshot "$FL_WORK/rect.txt" "$FL_WORK/fernlight.png" &&
    echo "screenshot  $FL_WORK/fernlight.png"
  echo "window state $state"
  echo
  echo "Android paths:"
  for e in EditJDKPath EditSDKPath EditNDKPath; do
    printf '  %-12s %s\n' "$e" "$(fl_field "$state" $e text)"
  done
  echo "Ticked boxes:"
  grep -E '^[0-9]+ CheckBox[A-Za-z0-9]+ .*checked=1 ' "$state" | awk '{print $2}' |
    paste -sd' ' | fold -s -w 88 | sed 's/^/  /'
  echo "Disabled boxes (the version boxes stay so while no other Delphi is installed):"
  grep -E '^[0-9]+ CheckBox[A-Za-z0-9]+ enabled=0 ' "$state" | awk '{print $2}' |
    paste -sd' ' | fold -s -w 88 | sed 's/^/  /'
  echo "Association lists:"
  for l in CheckListBoxFile CheckListBoxFileCB; do
    printf '  %-19s %s items, ticks %s\n' "$l" "$(fl_field "$state" $l count)" \
      "$(fl_field "$state" $l checked)"
  done
  echo "dbExpress files seeded into Extra\\ConfigOrg:"
  ls "$root/Extra/ConfigOrg" | sed 's/^/  /'
  fl_drive attach close
fi

step "Done"
echo "driver log  $FL_WORK/driver.log"
exit "$started"
