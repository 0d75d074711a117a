#!/usr/bin/env bash
# The Windows build compiled by clang, without making code: every translation unit of the
# win32-clang build is compiled with its own command and -fsyntax-only. clang gives all the
# warnings of -Wall -Wextra in its front end, so -Werror fails here as the build would; only
# code generation and linking are left out (the g++ Windows build links the same sources).
# Needs the win32-clang build configured.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FL_CLANG_CHECK_JOBS:-$(nproc 2>/dev/null || echo 2)}
db=build/win32-clang/compile_commands.json
[ -f "$db" ] || { echo "configure the win32-clang build first" >&2; exit 1; }

# The sources the build generates first.
cmake --build --preset win32-clang --target fl_embedded_data >/dev/null

# One line per unit: its folder, a tab, its command.
units=$(perl -MJSON::PP -e 'local $/; my $d = decode_json(<STDIN>);
  for (@$d) { die "no command for $_->{file}\n" unless defined $_->{command};
              print "$_->{directory}\t$_->{command}\n" }' <"$db")
count=$(grep -c . <<<"$units")

check_unit() {
  local dir=${1%%$'\t'*} cmd=${1#*$'\t'}
  (cd "$dir" && eval "$cmd -fsyntax-only")
}
export -f check_unit
if printf '%s\n' "$units" | xargs -d '\n' -P "$jobs" -n 1 bash -c 'check_unit "$1"' _; then
  echo "clang: $count units compiled, no warnings"
else
  echo "clang found problems (above)" >&2
  exit 1
fi
