# Shared by the e2e scripts: a prefix and display of their own, reading fl_driver dumps,
# and checks that report every mismatch before the script fails.

FL_E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FL_REPO=$(cd "$FL_E2E_HERE/../.." && pwd)
. "$FL_REPO/scripts/wine/common.sh"

FL_FAILED=0

# fl_e2e_begin ARCH WORKDIR: a fresh prefix WORKDIR/prefix and a private display, both
# stopped again when the script exits. FL_ROOT_WIN and FL_ROOT (its Linux path) name where
# fl_sample lays out the sample installation unless a script sets them otherwise.
fl_e2e_begin() {
  FL_ARCH=$1
  FL_WORK=$2
  rm -rf "$FL_WORK"
  mkdir -p "$FL_WORK"
  fl_wine_env
  export WINEPREFIX=$FL_WORK/prefix
  FL_ROOT_WIN='C:\RAD\Studio 11'
  FL_ROOT="$WINEPREFIX/drive_c/RAD/Studio 11"
  trap fl_e2e_end EXIT
  fl_make_prefix "$FL_ARCH" "$WINEPREFIX" || { echo "cannot make a Wine prefix" >&2; exit 1; }
  fl_private_shell_folders
  fl_start_xvfb || exit 1
}

# fl_e2e_program_begin ARCH BIN FERNLIGHT WORKDIR: the arguments of every script that works
# the program: FL_BIN (the stand-ins and the driver) and FL_PROGRAM, which must have been
# built, then fl_e2e_begin.
fl_e2e_program_begin() {
  FL_BIN=$2
  FL_PROGRAM=$3
  fl_require_program "$FL_PROGRAM"
  fl_e2e_begin "$1" "$4"
}

# fl_wine ARGS...: a 32-bit Windows program run by the loader for this prefix's arch.
fl_wine() { fl_wine_run "$(fl_wine_for "$FL_ARCH")" "$@"; }

# fl_reg ARGS...: Wine's reg in the 32-bit view the program sees, with UTF-8 arguments;
# its output is passed on, its complaints go to WORKDIR/reg.log. fl_reg32 logs both.
fl_reg() { LC_ALL=C.UTF-8 fl_wine reg "$@" </dev/null 2>>"$FL_WORK/reg.log"; }
fl_reg32() { fl_reg "$@" >>"$FL_WORK/reg.log"; }

# fl_sample [sample.sh options]: the sample installation (sample.sh) at FL_ROOT with the
# program in its root folder. Of the registration list it holds one file of each kind, or
# every file when FL_SAMPLE_COMPONENTS is all (for the tests about the registration itself).
fl_sample() {
  bash "$FL_E2E_HERE/sample.sh" "$FL_ROOT" "$FL_BIN" \
    ${FL_SAMPLE_COMPONENTS:+--components "$FL_SAMPLE_COMPONENTS"} "$@" || return 1
  cp "$FL_PROGRAM" "$FL_ROOT/fernlight.exe"
}

# fl_start_program DRIVER_COMMANDS...: starts the program of the sample at FL_ROOT_WIN, in
# its own folder (or in FL_START_DIR when set), and runs the commands through fl_drive.
fl_start_program() {
  fl_drive start "$FL_ROOT_WIN\\fernlight.exe" "${FL_START_DIR:-$FL_ROOT_WIN\\}" "$@"
}

# fl_run_temp_folders: the run temporary folders (Fernlight-PID-N) that stand in the user's
# temporary folders of the prefix (Wine's TEMP is C:\users\NAME\Temp), one per line.
fl_run_temp_folders() {
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/Temp/Fernlight-* "$WINEPREFIX"/drive_c/windows/temp/Fernlight-*; do
    [ -e "$d" ] && printf '%s\n' "$d"
  done
  return 0
}

# Wine links the user's Desktop, Documents and the like to the Linux home folder; a test
# that writes shortcuts must not reach it, so each prefix gets folders of its own.
fl_private_shell_folders() {
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/*; do
    [ -L "$d" ] || continue
    rm -f "$d"
    mkdir -p "$d"
  done
}

# The Linux path of the current user's desktop in the prefix.
fl_desktop() {
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/Desktop; do
    [[ $d == */Public/Desktop ]] && continue
    printf '%s' "$d"
    return
  done
}

# fl_reg_snapshot OUT: Wine's registry as sorted lines (see regdump.pl), once every process
# of the prefix has ended and the files are current.
fl_reg_snapshot() {
  WINEPREFIX=$WINEPREFIX wineserver -w
  perl "$FL_E2E_HERE/regdump.pl" "HKLM=$WINEPREFIX/system.reg" "HKCU=$WINEPREFIX/user.reg" >"$1"
}

# fl_reg_value DUMP KEY NAME: the TYPE:DATA of a value in a snapshot, "<none>" when it is
# missing. Keys compare without letter case; "@" is the default value.
fl_reg_value() {
  K=$2 N=$3 awk -F'\t' 'BEGIN { k = tolower(ENVIRON["K"]); n = ENVIRON["N"] }
    NF >= 3 && tolower($1) == k && $2 == n { sub(/^[^\t]*\t[^\t]*\t/, ""); print; f = 1; exit }
    END { if (!f) print "<none>" }' "$1"
}

# fl_reg_has DUMP KEY: "yes" when the snapshot holds the key, "no" otherwise.
fl_reg_has() {
  K=$2 awk -F'\t' 'BEGIN { k = tolower(ENVIRON["K"]) } NF == 1 && tolower($1) == k { f = 1; exit }
    END { print f ? "yes" : "no" }' "$1"
}

# fl_reg_under DUMP KEY: how many keys and values lie at or below KEY.
fl_reg_under() {
  K=$2 awk -F'\t' 'BEGIN { k = tolower(ENVIRON["K"]) } { p = tolower($1) }
    p == k || index(p, k "\\") == 1 { n++ } END { print n + 0 }' "$1"
}

# fl_wait_until PID COMMAND...: waits until COMMAND succeeds, or until the process PID (the
# one that would make it come true, such as the run's driver) has ended, and then returns
# COMMAND's status. It has no clock of its own: a run that hangs is ended by ctest's timeout.
fl_wait_until() {
  local pid=$1
  shift
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || { "$@"; return; }
    sleep 0.05
  done
}

# fl_require_program FILE: ends the script when the program under test was not built.
fl_require_program() {
  [ -f "$1" ] && return 0
  echo "FAIL  $1 does not exist (build the fernlight target)"
  exit 1
}

# A passed test's prefix goes (each is a few hundred MB); logs and screenshots stay. A
# failed one keeps it for a look.
fl_e2e_end() {
  fl_kill_prefix "$WINEPREFIX"
  fl_stop_xvfb
  if [ "${FL_PASSED:-0}" = 1 ]; then
    WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null
    rm -rf "$WINEPREFIX"
  fi
  return 0
}

# The Windows form of a Linux path, through the Z: drive every prefix has.
fl_winpath() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# fl_drive ARGS...: runs fl_driver with its output in WORKDIR/driver.log; returns its status.
fl_drive() {
  {
    echo "== fl_driver $*"
    fl_wine "$FL_BIN/fl_driver.exe" "$@"
  } >>"$FL_WORK/driver.log" 2>&1 </dev/null
  local rc=$?
  echo "   exit $rc" >>"$FL_WORK/driver.log"
  return $rc
}

# fl_unattended NAME EXE CWD ARGS...: runs EXE with ARGS as a deployment script would
# (fl_run): its console text lands in WORKDIR/NAME-out.txt (UTF-8, CR LF as written), the
# launcher's report in WORKDIR/NAME-run.txt. Sets FL_EXIT to the whole exit code ("none"
# when the program did not start) and FL_WINDOWS to the windows it showed ("" for none).
fl_unattended() {
  local name=$1 exe=$2 cwd=$3
  shift 3
  rm -f "$FL_WORK/$name-out.txt"
  {
    echo "== fl_run $exe $*"
    fl_wine "$FL_BIN/fl_run.exe" "$(fl_winpath "$FL_WORK/$name-out.txt")" "$cwd" "$exe" "$@" \
      </dev/null >"$FL_WORK/$name-run.txt" 2>&1
    cat "$FL_WORK/$name-run.txt"
  } >>"$FL_WORK/driver.log" 2>&1
  FL_EXIT=$(tr -d '\r' <"$FL_WORK/$name-run.txt" | sed -n 's/^exit //p')
  FL_EXIT=${FL_EXIT:-none}
  FL_WINDOWS=$(tr -d '\r' <"$FL_WORK/$name-run.txt" | grep '^window ' | tr '\n' ' ')
}

# fl_out NAME: the console text of fl_unattended NAME, without CRs.
fl_out() { tr -d '\r' <"$FL_WORK/$1-out.txt" 2>/dev/null; }

# The log every run appends to, as the program names it and where it lies in the prefix.
FL_LOG_WIN='C:\ProgramData\FernlightProtected\fernlight.log'
fl_log() { printf '%s' "$WINEPREFIX/drive_c/ProgramData/FernlightProtected/fernlight.log"; }
# fl_log_last [WHAT]: the lines of the last run in the log (of the last run of WHAT, as its
# header names it: 绿化, 卸载, ...), without CRs, each line's time cut off.
fl_log_last() {
  tr -d '\r' <"$(fl_log)" 2>/dev/null | sed 's/^\xEF\xBB\xBF//' |
    awk -v what="${1:-}" '/^[0-9-]+ [0-9:.]+  ==== Fernlight / {
        take = what == "" || index($0, " " what " ====") > 0; if (take) n = 0 }
      take { l[n++] = $0 }
      END { for (i = 0; i < n; i++) print substr(l[i], 26) }'
}

# Dumps: "ID NAME enabled=.. visible=.. checked=.. [extra] text="..."", text last.
fl_line() { grep -m1 -E "^[0-9]+ $2 " "$1"; }
fl_field() {
  local line head
  line=$(fl_line "$1" "$2") || { echo "<no $2>"; return; }
  [[ $line == *" $2 missing" ]] && { echo "<missing>"; return; }
  head=${line%% text=\"*}
  if [ "$3" = text ]; then
    line=${line#* text=\"}
    printf '%s' "${line%\"}"
  else
    printf '%s' "$head" | tr ' ' '\n' | sed -n "s/^$3=//p"
  fi
}
fl_item_text() { # DUMP NAME INDEX
  local line
  line=$(grep -m1 -F "$2[$3] " "$1") || { echo "<no $2[$3]>"; return; }
  line=${line#* text=\"}
  printf '%s' "${line%\"}"
}

fl_check() { # WHAT GOT WANT
  if [ "$2" == "$3" ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1: got '$2', want '$3'"
    FL_FAILED=1
  fi
}

# fl_check_box DUMP NAME enabled visible checked
fl_check_box() {
  local got
  got="enabled=$(fl_field "$1" "$2" enabled) visible=$(fl_field "$1" "$2" visible)"
  got+=" checked=$(fl_field "$1" "$2" checked)"
  fl_check "$2" "$got" "enabled=$3 visible=$4 checked=$5"
}

fl_check_file_same() { # WHAT GOT_FILE WANT_FILE
  if [ ! -e "$2" ]; then
    echo "FAIL  $1: $2 does not exist"
    FL_FAILED=1
  elif cmp -s "$2" "$3"; then
    echo "ok    $1"
  else
    echo "FAIL  $1: $2 differs from $3"
    FL_FAILED=1
  fi
}

# fl_screenshot RECTFILE PNG: the part of the screen the window covers (no window manager
# runs, so Wine's screen coordinates are the root window's).
fl_screenshot() {
  local left top width height
  read -r left top width height <"$1" || return 1
  [ "${left:0:1}" = - ] && { width=$((width + left)); left=0; }
  [ "${top:0:1}" = - ] && { height=$((height + top)); top=0; }
  import -display "$DISPLAY" -window root -crop "${width}x${height}+${left}+${top}" +repage \
    "$2" 2>>"$FL_WORK/driver.log"
}

fl_e2e_result() {
  if [ "$FL_FAILED" = 0 ]; then
    echo "PASSED"
    FL_PASSED=1
    return 0
  fi
  echo "FAILED (driver log: $FL_WORK/driver.log)"
  return 1
}
