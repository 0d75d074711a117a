#!/usr/bin/env bash
# run.sh [BUILD_DIR]: builds the export bench in the win32 build (build/win32 unless given)
# and runs it in a throw-away 32-bit Wine prefix.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/win32}
cmake --build "$build" --target fl_bench_export
exec "$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_export.exe"
