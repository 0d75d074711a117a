#!/usr/bin/env bash
# registration.sh [MS] [BUILD_DIR]: builds the registration bench and the stand-in in the
# win32 build (build/win32 unless given) and runs the bench in a throw-away 32-bit Wine
# prefix; each stand-in run takes MS milliseconds (100 unless given).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ms=${1:-100}
build=${2:-$here/../build/win32}
cmake --build "$build" --target fl_bench_registration fl_recorder
exec "$here/../scripts/wine/run.sh" 32 "$build/bin/fl_bench_registration.exe" "$ms"
