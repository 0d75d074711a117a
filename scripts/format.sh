#!/usr/bin/env bash
# format.sh: reformats the C++ sources with clang-format.
# format.sh --check: lists the files that are not formatted and fails if there are any.
# The template data under templates/data is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files -- '*.cpp' '*.h' ':!templates/data/**')
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in $files; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f"
      bad=1
    fi
  done
  [ $bad -eq 0 ] && echo "clang-format: all sources formatted"
  exit $bad
fi
# shellcheck disable=SC2086
clang-format --style=file -i $files
