#!/usr/bin/env bash
# The longest functions of the product code (not tests, fuzz targets or benchmarks), with
# their cognitive complexity, as clang-tidy measures them. Needs the compile commands of a
# configured build (./test.sh makes build/test).
#   scripts/longest-functions.sh [count] [build dir] [source root]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-15}
build=${2:-build/test}
root=${3:-$PWD}
jobs=${JOBS:-4}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure first" >&2; exit 1; }
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
# Another checkout of the same tree (an older commit, say) is measured with this build's flags.
sed -e "s|$PWD/|$root/|g" -e "s|$root/$build|$PWD/$build|g" "$build/compile_commands.json" >"$db/compile_commands.json"
config='{CheckOptions: [
  {key: readability-function-cognitive-complexity.Threshold, value: 0},
  {key: readability-function-cognitive-complexity.DescribeBasicIncrements, value: false},
  {key: readability-function-size.LineThreshold, value: 0}]}'
( cd "$root" && find engine platform common board ui modes data services menus online stats mydecks scenes \
      protocol server app tools -name '*.cpp' 2>/dev/null ) | sed "s|^|$root/|" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$db" --quiet \
    -checks='-*,readability-function-cognitive-complexity,readability-function-size' -config="$config" 2>/dev/null |
  awk -v root="$root/" '
    # "file:line:col: warning: function '\''F'\'' has cognitive complexity of N"
    / warning: function .* has cognitive complexity of / {
      split($0, a, ":"); key = a[1] ":" a[2]; sub(root, "", key)
      match($0, /function .[^ ]+. has/); name = substr($0, RSTART + 10, RLENGTH - 15)
      match($0, /complexity of [0-9]+/); cc[key] = substr($0, RSTART + 14, RLENGTH - 14); fn[key] = name }
    / warning: function .* exceeds recommended size/ {
      split($0, a, ":"); key = a[1] ":" a[2]; sub(root, "", key)
      match($0, /function .[^ ]+. exceeds/); fn[key] = substr($0, RSTART + 10, RLENGTH - 19) }
    # "file:line:col: note: N lines including whitespace and comments"
    / note: [0-9]+ lines including whitespace/ {
      split($0, a, ":"); key = a[1] ":" a[2]; sub(root, "", key)
      match($0, /note: [0-9]+/); lines[key] = substr($0, RSTART + 6, RLENGTH - 6) }
    END { for (k in lines) if (k in fn) printf "%5d lines  complexity %4d  %s  %s\n", lines[k], cc[k] + 0, fn[k], k }' |
  sort -rn | awk '!seen[$0]++' | head -n "$count"
