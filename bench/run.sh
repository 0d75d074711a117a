#!/usr/bin/env bash
# run.sh [BUILD_DIR]: builds the benches in the win32 build (build/win32 unless given) and
# runs each in a throw-away 32-bit Wine prefix: the export bench, then InitReg at full size.
# InitReg's bench is portable too: build fl_bench_initreg in a Release host build and run it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/win32}
cmake --build "$build" --target fl_bench_export fl_bench_initreg
"$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_export.exe"
exec "$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_initreg.exe"
