#!/usr/bin/env bash
# planted_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# A VERSION.dll and a UxTheme.dll planted beside fernlight.exe, under the native-first
# order that Windows gives libraries which are not KnownDLLs: the program starts (reading
# bds.exe's version), draws its check lists and closes without calling into either. (Wine's
# own user32 imports version.dll, and its display driver loads uxtheme.dll while comctl32
# starts, both before the exe's first instruction; so under Wine the planted ones are
# loaded, by Wine, and the proof is that no call of the program reaches them.)
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"

fl_sample || exit 1
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;version,uxtheme=n,b"
libs=(VERSION.dll UxTheme.dll)
for lib in "${libs[@]}"; do cp "$FL_BIN/fl_planted.dll" "$FL_ROOT/$lib"; done
# trace LIB WHAT: "yes" when the planted LIB left the trace WHAT (loaded, called-by-NAME).
trace() { ls "$FL_ROOT" | grep -ixF "$1.$2" >/dev/null && echo yes || echo no; }
clear_traces() { rm -f "$FL_ROOT"/*.loaded "$FL_ROOT"/*.called-by-*; }

# The premise: a program in that folder that loads them by name gets the planted ones.
cp "$FL_BIN/fl_loadlib.exe" "$FL_ROOT/fl_loadlib.exe"
for lib in "${libs[@]}"; do
  fl_wine "$FL_ROOT/fl_loadlib.exe" "$lib" >>"$FL_WORK/driver.log" 2>&1 </dev/null
  fl_check "premise: a load of $lib by name takes the planted one" "$(trace "$lib" loaded)" yes
  fl_check "premise: a call from fl_loadlib.exe leaves its trace" \
    "$(trace "$lib" called-by-fl_loadlib.exe)" yes
done
rm -f "$FL_ROOT/fl_loadlib.exe"
clear_traces

dump=$FL_WORK/window.txt
fl_start_program dump "$(fl_winpath "$dump")" rect "$(fl_winpath "$FL_WORK/rect.txt")"
fl_check "program started and dumped its window" "$?" 0
fl_screenshot "$FL_WORK/rect.txt" "$FL_WORK/window.png" || echo "(no screenshot)"
fl_drive attach close
fl_check "program closed" "$?" 0

for lib in "${libs[@]}"; do
  fl_check "no call of the program reaches the planted $lib" \
    "$(trace "$lib" called-by-fernlight.exe)" no
done
# comctl32 takes uxtheme by name once the program draws: by then only the system's counts.
fl_check "no call of comctl32 reaches the planted UxTheme.dll" \
  "$(trace UxTheme.dll called-by-COMCTL32.DLL)" no
echo "note  traces left (Wine's own loads): $(cd "$FL_ROOT" && ls -- *.loaded *.called-by-* 2>/dev/null | tr '\n' ' ')"

fl_e2e_result
