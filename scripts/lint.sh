#!/usr/bin/env bash
# Static analysis of the program's own sources with clang-tidy (checks in .clang-tidy), each
# file once: the portable ones with the host build's compile database (build/host, or the
# one FL_LINT_HOST_BUILD names), the Windows ones with the clang Windows build's. Needs both
# configured.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FL_LINT_JOBS:-$(nproc 2>/dev/null || echo 2)}

shopt -s nullglob
core=(system/*.cpp templates/*.cpp record/*.cpp green/*.cpp backup/*.cpp capture/*.cpp app/*.cpp)
win=(system/win32/*.cpp app/win32/*.cpp)

status=0
run() {
  local db=$1; shift
  [ $# -gt 0 ] || return 0
  local out
  out=$(printf '%s\n' "$@" | xargs -P "$jobs" -n 1 clang-tidy --quiet --extra-arg=-Wno-unknown-warning-option -p "$db" 2>/dev/null || true)
  if grep -qE 'warning:|error:' <<<"$out"; then
    grep -E -A3 'warning:|error:' <<<"$out"
    status=1
  fi
}
run "${FL_LINT_HOST_BUILD:-build/host}" "${core[@]}"
run build/win32-clang "${win[@]}"
if [ $status -ne 0 ]; then
  echo "clang-tidy found problems (above)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
