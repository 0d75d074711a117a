#!/usr/bin/env bash
# answer.sh [MS] [BUILD_DIR]: builds the answer bench and the stand-in in the win32 build
# (build/win32 unless given) and runs the bench in a throw-away 32-bit Wine prefix; each
# child takes MS milliseconds (2000 unless given).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ms=${1:-2000}
build=${2:-$here/../build/win32}
cmake --build "$build" --target fl_bench_answer fl_recorder
exec "$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_answer.exe" "$ms"
