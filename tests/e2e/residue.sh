#!/usr/bin/env bash
# residue.sh: what greening then ungreening leaves in a Wine prefix.
#
#   residue.sh snapshot PREFIX OUT    the prefix's registry (regdump.pl, after every process
#                                     of it has ended) in OUT.reg and its drive_c in
#                                     OUT.files (type, path, size and MD5 of each file)
#   residue.sh diff BEFORE AFTER      every key, value and file that differs, one line each:
#                                     "+" added, "-" removed; a file whose content changed
#                                     shows as both
#   residue.sh check RESIDUE EXPECTED every residue line must match an entry of EXPECTED;
#                                     prints the lines that match none and the entries that
#                                     matched nothing, exits 1 when there is any of either
#
# Lines of the diff: "+key KEY", "+value KEY :: NAME = TYPE:DATA", "+file PATH" (PATH
# relative to drive_c, "/" separated, with size and MD5 after a blank for files, "dir" for
# folders). EXPECTED holds one entry a line: a pattern (* and ? are wild), then " # " and the
# reason the program leaves it; blank lines and lines starting with "#" are comments. An
# entry starting with "?" may match nothing; every other entry must match a line.
set -u
here=$(cd "$(dirname "$0")" && pwd)

snapshot() {
  local prefix=$1 out=$2
  WINEPREFIX=$prefix wineserver -w
  perl "$here/regdump.pl" "HKLM=$prefix/system.reg" "HKCU=$prefix/user.reg" >"$out.reg"
  # The recorders' log is the test's own; the sample's temporary files are checked apart.
  # One process for all files: a prefix holds thousands.
  (cd "$prefix/drive_c" && find . -mindepth 1 ! -path ./fl-tools.log -printf '%y %P\n' |
    LC_ALL=C sort | perl -MDigest::MD5 -ne 'chomp; my ($type, $path) = split / /, $_, 2;
      if ($type eq "f") {
        open(my $fh, "<:raw", $path) or die "$path: $!\n";
        printf "file %s %d %s\n", $path, -s $fh, Digest::MD5->new->addfile($fh)->hexdigest;
      } elsif ($type eq "d") {
        print "file $path dir\n";
      } else {
        print "file $path $type\n";
      }') >"$out.files"
}

# Registry lines in the form of the diff, without the sign.
reg_lines() {
  awk -F'\t' 'NF == 1 { print "key " $1; next }
    { print "value " $1 " :: " $2 " = " $3 }' "$1"
}

diff_snapshots() {
  local before=$1 after=$2
  diff <(reg_lines "$before.reg") <(reg_lines "$after.reg") | sed -n 's/^< /-/p; s/^> /+/p'
  diff "$before.files" "$after.files" | sed -n 's/^< /-/p; s/^> /+/p'
}

check() {
  local residue=$1 expected=$2 line pat bad=0
  local -a pats=() used=() raws=()
  while IFS= read -r line; do
    [[ -z $line || $line == \#* ]] && continue
    line=${line%% # *}
    raws+=("$line")
    # Only * and ? are wild: backslashes and brackets stand for themselves.
    line=${line//\\/\\\\}
    line=${line//\[/\\[}
    line=${line//\]/\\]}
    if [[ $line == \?* ]]; then
      pats+=("${line#\?}")
      used+=(optional)
    else
      pats+=("$line")
      used+=(0)
    fi
  done <"$expected"
  while IFS= read -r line; do
    local i found=0
    for i in "${!pats[@]}"; do
      # shellcheck disable=SC2053  # the entry is a pattern
      if [[ $line == ${pats[$i]} ]]; then
        [ "${used[$i]}" = optional ] || used[i]=1
        found=1
        break
      fi
    done
    if [ "$found" = 0 ]; then
      echo "unexpected residue: $line"
      bad=1
    fi
  done <"$residue"
  for i in "${!pats[@]}"; do
    if [ "${used[$i]}" = 0 ]; then
      echo "expected residue not found: ${raws[$i]}"
      bad=1
    fi
  done
  return $bad
}

case ${1:-} in
  snapshot) snapshot "$2" "$3" ;;
  diff) diff_snapshots "$2" "$3" ;;
  check) check "$2" "$3" ;;
  *) echo "usage: residue.sh snapshot PREFIX OUT | diff BEFORE AFTER | check RESIDUE EXPECTED" >&2
     exit 2 ;;
esac
