# Shared by the Wine scripts: a private Xvfb display and a Wine prefix per run.
# Everything started here is stopped by process id or by wineserver -k of its own prefix,
# and a Wine process that escapes -k by the prefix in its environment.

fl_wine_env() {
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# fl_start_xvfb: starts Xvfb on a display it picks itself (so parallel runs never share
# one); sets DISPLAY and FL_XVFB_PID. FL_XVFB_SIZE (WIDTHxHEIGHT, 1280x1024 when unset)
# chooses the screen's size.
fl_start_xvfb() {
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/fl-xvfb.XXXXXX")
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${FL_XVFB_SIZE:-1280x1024}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  FL_XVFB_PID=$!
  local n=""
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$FL_XVFB_PID" 2>/dev/null; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

fl_stop_xvfb() {
  if [ -n "${FL_XVFB_PID:-}" ]; then
    kill "$FL_XVFB_PID" 2>/dev/null || true
    wait "$FL_XVFB_PID" 2>/dev/null || true
    FL_XVFB_PID=""
  fi
}

# fl_wine_for ARCH [BITS]: the loader for programs of BITS bits (32 unless given) in a
# prefix of that arch. The 32-bit loader serves both arches: a 64-bit prefix runs 32-bit
# programs in its WoW64 part, as Windows does.
fl_wine_for() {
  if [ "${2:-32}" = 64 ]; then
    echo /usr/lib/wine/wine64
  else
    echo /usr/bin/wine
  fi
}

# fl_wine_run LOADER ARGS...: runs a Windows program through LOADER. A prefix's server that
# is still exiting (its last program has just ended) refuses a new one, and the loader gives
# up with the message below before the program ran at all; it is started again once that
# server has gone. Its complaints are passed on when it has ended.
FL_WINE_SERVER_EXITING="a wine server seems to be running, but I cannot connect to it"
fl_wine_run() {
  local err rc try
  err=$(mktemp "${TMPDIR:-/tmp}/fl-wine-err.XXXXXX")
  for try in 1 2 3 4 5 6 7 8 9 10; do
    "$@" 2>"$err"
    rc=$?
    if [ "$try" = 10 ] || ! grep -qF "$FL_WINE_SERVER_EXITING" "$err"; then
      break
    fi
    echo "(the prefix's server was still exiting; started again)" >&2
    sleep 1
  done
  cat "$err" >&2
  rm -f "$err"
  return "$rc"
}

# fl_make_prefix ARCH DIR: a fresh prefix (win32 or win64) with a CJK font for Chinese
# captions. Built once per arch into a cache and copied, since wineboot takes a while.
fl_make_prefix() {
  local arch=$1 dir=$2
  local cache=${FL_WINE_CACHE:-${TMPDIR:-/tmp}/fernlight-wine-cache}/prefix-$arch
  mkdir -p "$(dirname "$cache")"
  (
    flock 9
    if [ ! -f "$cache/.ready" ]; then
      rm -rf "$cache"
      mkdir -p "$cache"
      local winearch=win64
      [ "$arch" = 32 ] && winearch=win32
      WINEPREFIX="$cache" WINEARCH=$winearch wineboot -i >/dev/null 2>&1
      WINEPREFIX="$cache" wineserver -w
      local font
      for font in Tahoma SimSun "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
        WINEPREFIX="$cache" "$(fl_wine_for "$arch")" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
          /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
      done
      WINEPREFIX="$cache" wineserver -w
      touch "$cache/.ready"
    fi
  ) 9>"$cache.lock"
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  cp -a "$cache" "$dir"
  rm -f "$dir/.ready"
}

# fl_prefix_pids DIR: the processes of Wine's own binaries (loader, preloader, server) whose
# environment carries exactly this prefix, a process id a line.
fl_prefix_pids() {
  local f pid exe
  while IFS= read -r f; do
    pid=${f#/proc/}
    pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case ${exe##*/} in
      wine*) echo "$pid" ;;
    esac
  done < <(grep -lzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null)
}

# fl_kill_prefix DIR: ends every Wine process of the prefix. One that was still starting
# when the server went down is unknown to it and escapes -k; it then waits for good with
# the caller's output open, and the test that started it hangs until its timeout. So any
# process run from a Wine binary that carries this prefix in its environment goes too.
fl_kill_prefix() {
  local dir=$1 quiet=0 pid found
  [ -d "$dir" ] && WINEPREFIX="$dir" wineserver -k >/dev/null 2>&1 || true
  # Two quiet looks in a row: a process being forked during the first look shows in the next.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    found=0
    for pid in $(fl_prefix_pids "$dir"); do
      kill -9 "$pid" 2>/dev/null && found=1
    done
    if [ "$found" = 1 ]; then
      quiet=0
    else
      quiet=$((quiet + 1))
      [ "$quiet" -ge 2 ] && return 0
    fi
    sleep 0.2
  done
}
