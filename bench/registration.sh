#!/usr/bin/env bash
# registration.sh [MS] [BUILD_DIR]: builds the registration bench, the stand-ins and the
# sample's component files in the win32 build (build/win32 unless given), lays out the e2e
# sample installation and runs the bench in a throw-away 32-bit Wine prefix; each stand-in
# run takes MS milliseconds (100 unless given).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ms=${1:-100}
build=${2:-$here/../build/win32}
cmake --build "$build" --target fl_bench_registration fl_recorder fl_e2e
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
bash "$here/../tests/e2e/sample.sh" "$sample/root" "$build/bin" --components all
"$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_registration.exe" "$ms" \
  "Z:${sample//\//\\}\\root"
