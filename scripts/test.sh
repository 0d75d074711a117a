#!/usr/bin/env bash
# Runs every test: host tests (g++ under AddressSanitizer and UBSan), the Windows build by
# clang, clang-tidy, then the Windows tests and the end-to-end tests of the real window under
# Wine. Installs what it needs first. Exits non-zero when any test or check fails.
#
# A Wine test mostly waits (on Wine, on the programs it drives), so many run at once, and
# the compiler-bound checks run beside them at the lowest priority, on the CPU the Wine
# tests leave (on two cores some: most of the checks then run after them; README.md has
# the figure). The checks' output goes to build/checks.log and is shown when both are done.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# A Wine test takes a few hundred MB at most; six at once fit on a small machine.
wine_jobs=$(( jobs * 3 < 6 ? 6 : jobs * 3 ))
wine_jobs=$(( wine_jobs > 12 ? 12 : wine_jobs ))

./scripts/setup-debian.sh

echo "== formatting"
./scripts/format.sh --check

echo "== Windows build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"

checks() {
  renice -n 19 -p "$BASHPID" >/dev/null
  echo "== host tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake --preset host-sanitize >/dev/null
  # The tests only: the bench is built (and run) by bench/run.sh.
  cmake --build --preset host-sanitize -j"$jobs" --target host_tests
  ctest --preset host-sanitize -j"$jobs"

  # clang-tidy reads the compile databases of the sanitized host build (the same sources and
  # options as the plain one, which need not be configured as well) and of the clang
  # Windows build.
  cmake --preset win32-clang >/dev/null
  echo "== the Windows build compiled by clang"
  ./scripts/clang-check.sh
  echo "== clang-tidy"
  FL_LINT_HOST_BUILD=build/host-sanitize ./scripts/lint.sh
}
mkdir -p build
checks_log=build/checks.log
echo "== host tests, the clang build and clang-tidy, beside the Wine tests ($checks_log)"
checks >"$checks_log" 2>&1 &
checks_pid=$!

echo "== Windows tests and end-to-end tests under Wine (each makes its own prefix and display)"
wine_status=0
ctest --preset win32 -j"$wine_jobs" || wine_status=$?

checks_status=0
wait "$checks_pid" || checks_status=$?
echo "== output of the checks run beside the Wine tests"
cat "$checks_log"

failed=""
[ "$checks_status" -eq 0 ] || failed+=" host tests, clang build or clang-tidy (exit $checks_status);"
[ "$wine_status" -eq 0 ] || failed+=" Wine tests (exit $wine_status);"
if [ -n "$failed" ]; then
  echo "== FAILED:$failed" >&2
  exit 1
fi
echo "== all tests passed"
