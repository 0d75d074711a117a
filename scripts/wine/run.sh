#!/usr/bin/env bash
# run.sh ARCH PROGRAM [ARGS...]: runs a Windows program in a throw-away Wine prefix of
# the given arch (32 or 64) under a private Xvfb display; exits with its exit code.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
arch=$1; shift
fl_wine_env
prefix=$(mktemp -d "${TMPDIR:-/tmp}/fl-prefix-$arch.XXXXXX")
cleanup() { fl_kill_prefix "$prefix"; fl_stop_xvfb; rm -rf "$prefix"; }
trap cleanup EXIT
fl_make_prefix "$arch" "$prefix" || exit 1
export WINEPREFIX=$prefix
# A Unix symbolic link, which Wine follows without showing it as one and which no Windows
# program under Wine can make: C:\fl-links\link.txt leads to target.txt beside it.
mkdir -p "$prefix/drive_c/fl-links"
printf 'the target' >"$prefix/drive_c/fl-links/target.txt"
ln -s target.txt "$prefix/drive_c/fl-links/link.txt"
fl_start_xvfb || exit 1
"$(fl_wine_for "$arch")" "$@"
rc=$?
exit $rc
