#!/usr/bin/env bash
# demo.sh: the main job on a fresh Debian machine. Installs what is missing, builds the
# win32 preset, lays out a sample unpacked RAD Studio 11 in a 32-bit Wine prefix under
# build/demo, starts Fernlight in it on a private X display (in a Wine virtual desktop, so
# the window has its title bar), clicks "绿化" and prints what greening changed: registry
# keys and values written, files rewritten and copied, the desktop shortcuts and the outside
# commands run. It then clicks "卸载" and prints the difference from the machine before
# greening (which a little seeded prior state makes worth looking at: another version's
# keys and associations, a font and a gds32.dll of the same names) beside what greening had
# changed, and the component registration: how many files of each kind, the tool each got
# or why it was skipped, and the counts. Screenshots: build/demo/1-before.png,
# 2-folder-question.png, 2-message.png,
# 3-after.png. It ends with its duration and a line that says whether all went well; the
# Wine prefix goes at the end unless --keep is given.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
keep=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
  esac
done
started=$SECONDS

step() { printf '\n== %s\n' "$*"; }

step "Packages (scripts/setup-debian.sh)"
bash scripts/setup-debian.sh

step "Build (cmake --preset win32)"
cmake --preset win32
cmake --build --preset win32 -j"$(nproc)"

. tests/e2e/lib.sh
. tests/e2e/green_lib.sh
. tests/e2e/lived_in.sh
set +e   # the helpers report failures themselves
step "Wine prefix (32-bit) and display"
bin=$repo/build/win32/bin
fl_e2e_program_begin 32 "$bin" "$bin/fernlight.exe" "$repo/build/demo"
# However the demo ends: its duration, the prefix removed unless --keep, and the last line.
demo_end() {
  local rc=$1 elapsed=$((SECONDS - started))
  if [ "$keep" = 1 ]; then
    echo "prefix kept  $WINEPREFIX"
  else
    FL_PASSED=1 # fl_e2e_end removes the prefix
    echo "prefix       removed (--keep keeps it)"
  fi
  fl_e2e_end
  printf 'took %dm%02ds\n' $((elapsed / 60)) $((elapsed % 60))
  if [ "$rc" = 0 ]; then
    echo "RESULT: all went well: greened, ungreened, and the machine is as it was before."
  else
    echo "RESULT: something went wrong: see the output above and $FL_WORK/driver.log."
  fi
}
trap 'demo_end $?' EXIT
echo "prefix  $WINEPREFIX"
echo "display $DISPLAY"
# A virtual desktop of Wine's own draws title bars where no window manager runs; it sits
# at 0,0 of the display, so window coordinates are screen coordinates.
fl_reg32 add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
fl_reg32 add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x800 /f
# The title-bar buttons are Marlett glyphs. This Wine looks for fonts in the prefix's Fonts
# folder and through fontconfig, not in its own data folder where fonts-wine puts them.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" ||
  echo "no Marlett font (fonts-wine): the title-bar buttons show letters"

step "Sample installation"
# Every file of the registration list, as an installation has them.
FL_SAMPLE_COMPONENTS=all
fl_green_setup || exit 1
echo "$FL_ROOT_WIN = $FL_ROOT"
echo "registered owner '$FL_OWNER', organisation '$FL_COMPANY'"

step "Prior state: the machine is not new"
fl_seed_lived_in
echo "  HKCU\\Software\\Borland (Delphi 5, 7, RAD Studio 2007), RAD Studio 10.4's keys and its"
echo "  .pas/.dpr/.dproj associations, a Hack-Bold.ttf and a gds32.dll of the same names with"
echo "  other bytes, 10.4's public styles, a 'RAD Studio 11.lnk' of the user's own"
(cd "$FL_ROOT" && find . -type f | sed 's|^\./||' | awk -F/ '{ n[$1 (NF > 2 ? "/" $2 : "")]++ }
  END { for (d in n) printf "  %-28s %3d files\n", d, n[d] }' | sort)
bash tests/e2e/residue.sh snapshot "$WINEPREFIX" "$FL_WORK/before"

shot() { # NAME: the whole virtual desktop
  import -display "$DISPLAY" -window root -crop 1024x800+0+0 +repage "$FL_WORK/$1.png" \
    2>>"$FL_WORK/driver.log" && echo "screenshot  $FL_WORK/$1.png"
}

step "Green through the window"
w() { fl_winpath "$FL_WORK/$1"; }
fl_start_program dump "$(w state-before.txt)" ||
  { echo "the program did not start (see $FL_WORK/driver.log)"; exit 1; }
shot 1-before
# The click returns as soon as the message box shows; the box waits for the next run.
fl_drive attach timeout 600000 click ButtonGreen || { echo "the click failed"; exit 1; }
# Wine keeps no access rights: every file shows the user as its owner, so the program asks
# whether to secure the folder first. The demo shows the question and answers 否 (green as
# it is); securing cannot take under Wine.
sleep 1
shot 2-folder-question
fl_drive attach message "$(w folder-question.txt)" press 7 || { echo "no folder question"; exit 1; }
echo "the question about the program folder (answered 否):"
sed 's/^/  /; s/\\n/\n  /g' "$FL_WORK/folder-question.txt"
# Greening goes on; its final message box waits for the next run.
fl_drive attach timeout 600000 message "$(w message.txt)" || { echo "no final message"; exit 1; }
sleep 1
shot 2-message
fl_drive attach message "$(w message.txt)" press OK dump "$(w state-after.txt)"
sed 's/^/  /' "$FL_WORK/message.txt"
sleep 1
shot 3-after
fl_drive attach close
bash tests/e2e/residue.sh snapshot "$WINEPREFIX" "$FL_WORK/after"
bash tests/e2e/residue.sh diff "$FL_WORK/before" "$FL_WORK/after" >"$FL_WORK/changes.txt"
echo "progress bar $(fl_field "$FL_WORK/state-after.txt" ProgressBar pos) of $(
  fl_field "$FL_WORK/state-after.txt" ProgressBar max)"

step "Registry: keys and values written (the whole list: $FL_WORK/changes.txt)"
grep -E '^\+(key|value) ' "$FL_WORK/changes.txt" | grep -v 'HKCU\\Console\|\\Enum\\DISPLAY\|{4D36E96' |
  awk '{ kind = $1; sub(/^\+(key|value) /, ""); sub(/ :: .*/, "")
         n = split($0, p, "\\"); top = p[1]; for (i = 2; i <= n && i <= 4; i++) top = top "\\" p[i]
         if (p[2] == "Software" && p[3] == "Classes") top = p[1] "\\" p[2] "\\" p[3]
         if (kind == "+key") k[top]++; else v[top]++; seen[top] = 1 }
       END { for (t in seen) printf "  %-58s %4d keys %5d values\n", t, k[t], v[t] }' | sort
echo "Some of the values:"
bds='HKLM\Software\Embarcadero\BDS\22.0'
for kv in "$bds|RootDir" "$bds|App" "$bds|RegOwner" "$bds|RegCompany" "$bds|AndroidPath" \
          "$bds\\InstalledUpdates|Main Product Update" "$bds\\Experts|IDEFixPack" \
          'HKLM\Software\Classes\.dpr|@' 'HKLM\Software\Classes\BDS.DprFile\Shell\Open\Command|@' \
          'HKLM\Software\Embarcadero\FireDAC|FDHOME'; do
  printf '  %s\\%s\n      = %s\n' "${kv%%|*}" "${kv#*|}" "$(fl_reg_value "$FL_WORK/after.reg" \
    "${kv%%|*}" "${kv#*|}")"
done

step "Files rewritten in the program folder (from Extra\\ConfigOrg)"
grep '^+file RAD/Studio 11/' "$FL_WORK/changes.txt" | cut -d' ' -f2- | sed 's| [0-9]* [0-9a-f]*$||' |
  sed 's|^RAD/Studio 11/||' | while read -r f; do
    grep -qF -- "-file RAD/Studio 11/$f " "$FL_WORK/changes.txt" && echo "  $f"
  done
echo "for example bin\\rsvars.bat now reads:"
sed 's/^/    /; s/\r$//' "$FL_ROOT/bin/rsvars.bat" | head -n 3
echo "Files added in the program folder (kept by the first start):"
grep '^+file RAD/Studio 11/' "$FL_WORK/changes.txt" | cut -d' ' -f2- |
  sed 's| [0-9]* [0-9a-f]*$||; s|^RAD/Studio 11/||' | while read -r f; do
    grep -qF -- "-file RAD/Studio 11/$f " "$FL_WORK/changes.txt" || echo "  $f"
  done

step "Files copied outside it"
grep '^+file ' "$FL_WORK/changes.txt" | grep -v '^+file RAD/' | grep -v ' dir$' |
  grep -v '/Desktop/' | cut -d' ' -f2- | sed 's| [0-9]* [0-9a-f]*$||; s|^|  C:/|'

step "Desktop shortcuts (read back through IShellLinkW)"
fl_read_links "$FL_WORK/links.txt"
awk -F'"' '/^file=/ { n = $2; sub(/.*\\/, "", n) }
  /^arguments=/ { a = $0; sub(/^arguments="/, "", a); sub(/"$/, "", a) }
  /^workdir=/ { printf "  %-34s %s\n", n, a } /^target=/ { t = $2 }
  END { printf "  (all: target %s)\n", t }' "$FL_WORK/links.txt"

step "Outside commands run (in order; the whole log: $FL_TOOL_LOG_FILE)"
awk -F'\t' '$1 != prev { if (n) printf "  %4d x %-12s %s\n", n, prev, first; prev = $1; first = $3; n = 0 }
  { n++ } END { if (n) printf "  %4d x %-12s %s\n", n, prev, first }' "$FL_TOOL_LOG_FILE" |
  cut -c1-150
echo "  (each command ran with the working folder $(cut -f2 "$FL_TOOL_LOG_FILE" | sort -u |
  paste -sd' '))"

step "Component registration by kind (from the log $FL_LOG_WIN)"
# kinds FILE: how many listed files of each kind, and the tool each got or that it was skipped.
kinds() {
  perl -ne 's/\r?\n$//; if (/^  组件：.*?：(.*)$/) { $n{$1}++ }
    END { printf "  %4d  %s\n", $n{$_}, $_ for sort { $n{$b} <=> $n{$a} || $a cmp $b } keys %n }' "$1"
  grep -E '^  组件(注册|注销)：' "$1" | sed 's/\r$//'
}
kinds <(fl_log_last)

step "Ungreen through the window"
fl_drive start "$FL_ROOT_WIN\\fernlight.exe" "$FL_ROOT_WIN\\" timeout 600000 click ButtonUnGreen \
  message "$(w ungreen-question.txt)" press 6 message "$(w ungreen-folder-question.txt)" press 7 \
  message "$(w ungreen-message.txt)" press OK close
sed 's/^/  /' "$FL_WORK/ungreen-message.txt"
echo "unregistered, by what greening's record lists:"
kinds <(fl_log_last)
bash tests/e2e/residue.sh snapshot "$WINEPREFIX" "$FL_WORK/ungreened"
bash tests/e2e/residue.sh diff "$FL_WORK/before" "$FL_WORK/ungreened" >"$FL_WORK/left.txt"
# Only what Wine writes on its own, and the program folder's own files, may differ.
bash tests/e2e/residue.sh check "$FL_WORK/left.txt" tests/e2e/lived-in-expected.txt \
  >"$FL_WORK/left-check.txt"
left_ok=$?
wine_own='HKCU\\Console|\\Enum\\DISPLAY\\|\{4D36E96'
printf '  %-48s %5s lines (%s)\n' "greening changed, against the machine before:" \
  "$(grep -vcE "$wine_own" "$FL_WORK/changes.txt")" "$FL_WORK/changes.txt"
printf '  %-48s %5s lines (%s)\n' "after ungreening, against the machine before:" \
  "$(grep -c '^unexpected residue' "$FL_WORK/left-check.txt")" \
  "$FL_WORK/left.txt, less Wine's own and the program folder's files"
[ "$left_ok" = 0 ] || sed 's/^/    /' "$FL_WORK/left-check.txt"

step "Done"
echo "screenshots  $FL_WORK/1-before.png $FL_WORK/2-folder-question.png $FL_WORK/2-message.png $FL_WORK/3-after.png"
echo "driver log   $FL_WORK/driver.log"
grep -q 'text="绿化成功：）' "$FL_WORK/message.txt" &&
  grep -q 'text="卸载成功！' "$FL_WORK/ungreen-message.txt" && [ "$left_ok" = 0 ]
