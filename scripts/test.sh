#!/usr/bin/env bash
# Runs every test: host tests (g++), then the Windows tests and the end-to-end tests of the
# real window under Wine. Installs what it needs first. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/setup-debian.sh

echo "== formatting"
./scripts/format.sh --check

echo "== host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host -j"$jobs"
ctest --preset host -j"$jobs"

echo "== host tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset host-sanitize >/dev/null
cmake --build --preset host-sanitize -j"$jobs"
ctest --preset host-sanitize -j"$jobs"

echo "== the Windows build compiled by clang"
cmake --preset win32-clang >/dev/null
cmake --build --preset win32-clang -j"$jobs"

echo "== clang-tidy"
./scripts/lint.sh

echo "== Windows build, Windows tests and end-to-end tests under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$jobs"
# Each Wine test makes its own prefix and display, so they may run side by side.
ctest --preset win32 -j"$(( jobs < 4 ? jobs : 4 ))"

echo "== all tests passed"
