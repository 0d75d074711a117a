# Shared by the Wine scripts: a private Xvfb display and a Wine prefix per run.
# Everything started here is stopped by process id or by wineserver -k of its own prefix.

fl_wine_env() {
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# fl_start_xvfb: starts Xvfb on a free display; sets DISPLAY and FL_XVFB_PID.
fl_start_xvfb() {
  local n
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      FL_XVFB_PID=$!
      local i
      for i in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X${n}" ] && break
        sleep 0.1
      done
      if kill -0 "$FL_XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        return 0
      fi
    fi
  done
  echo "no free X display" >&2
  return 1
}

fl_stop_xvfb() {
  if [ -n "${FL_XVFB_PID:-}" ]; then
    kill "$FL_XVFB_PID" 2>/dev/null || true
    wait "$FL_XVFB_PID" 2>/dev/null || true
    FL_XVFB_PID=""
  fi
}

# fl_wine_for ARCH: the loader to use for 32-bit programs in a prefix of that arch.
fl_wine_for() {
  echo /usr/bin/wine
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
        WINEPREFIX="$cache" /usr/bin/wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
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

fl_kill_prefix() {
  local dir=$1
  [ -d "$dir" ] && WINEPREFIX="$dir" wineserver -k >/dev/null 2>&1 || true
}
