#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) into build/fuzz and fuzzes each on its
# corpus (kept between runs), its committed seeds and its committed regression seeds (inputs that
# once crashed it, replayed first on every run). Exits non-zero when a target crashes.
#   scripts/fuzz.sh             a short run: FUZZ_SECONDS per target (default 10; 5 for the small
#                               decoders of the achievements, statistics and identity), one at a time
#   scripts/fuzz.sh --long      a campaign: FUZZ_RUNS executions per target (default 10 million),
#                               one target at a time over FUZZ_JOBS processes (default: the
#                               machine's cores); each crash input is copied into
#                               fuzz/regressions/<target>/ and the campaign goes on
#   FUZZ_TARGETS                the targets to run (default: all)
#   MEMORIA_BUILD_JOBS          parallel compile jobs (default: the build tool's choice)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
mode=short
[ "${1:-}" = --long ] && mode=long
seconds="${FUZZ_SECONDS:-10}"
runs="${FUZZ_RUNS:-10000000}"
jobs="${FUZZ_JOBS:-$(nproc)}"
targets="${FUZZ_TARGETS:-nrbf_fuzzer records_fuzzer protocol_fuzzer prefs_fuzzer levels_fuzzer localization_fuzzer remote_values_fuzzer catalog_fuzzer online_payloads_fuzzer server_fuzzer picture_header_fuzzer achievements_fuzzer statistics_fuzzer identity_fuzzer}"

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" ${MEMORIA_BUILD_JOBS:+-j "$MEMORIA_BUILD_JOBS"}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
flags=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1)

# The input folders of a target: its corpus first (new inputs go there), then what is committed.
inputs() {
  local target="$1" name="${1%_fuzzer}"
  echo "$build/corpus/$target"
  case "$target" in
    nrbf_fuzzer | records_fuzzer) echo "$build/seeds" ;;
    *) echo "$root/fuzz/seeds/$name" ;;
  esac
  [ -d "$root/fuzz/regressions/$name" ] && echo "$root/fuzz/regressions/$name"
  return 0
}

figures() {  # executions and coverage of one log, on one line
  local log="$1"
  local units cov
  units="$(grep -E '^stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')"
  cov="$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)"
  echo "executions $units, $cov"
}

short() {
  local target="$1" artifacts="$build/artifacts/$1/"
  mapfile -t dirs < <(inputs "$target")
  mkdir -p "${dirs[0]}" "$artifacts"
  local limit="$seconds"
  # Small decoders, each a few hundred lines of JSON checks: half the time covers them.
  case "$target" in
    achievements_fuzzer | statistics_fuzzer | identity_fuzzer) [ -z "${FUZZ_SECONDS:-}" ] && limit=5 ;;
  esac
  echo "fuzz: $target for ${limit}s"
  if ! "$build/$target" -max_total_time="$limit" "${flags[@]}" -artifact_prefix="$artifacts" "${dirs[@]}" \
      >"$build/$target.log" 2>&1; then
    echo "fuzz: $target failed; see $build/$target.log and $artifacts" >&2
    tail -n 40 "$build/$target.log" >&2
    return 1
  fi
  echo "fuzz: $target $(figures "$build/$target.log")"
}

# What a campaign adds for one target. The server keeps its state from one input to the next
# (sessions, caches, the database), so the heap never balances over an input and libFuzzer's
# per-input leak check scanned the whole heap almost every time; with the entropic schedule's
# bookkeeping over the server's many features, that was five sixths of its time. The short run
# keeps both.
campaign_flags() {
  case "$1" in
    server_fuzzer) echo -detect_leaks=0 -entropic=0 ;;
  esac
}

# A campaign for one target, its executions spread over FUZZ_JOBS processes (libFuzzer's fork
# mode, which goes on after a crash). Each new crash input becomes a regression seed. The
# committed regression seeds are left out here: the short run replays them every time.
long() {
  local target="$1" name="${1%_fuzzer}"
  local artifacts="$build/artifacts/$target/" regressions="$root/fuzz/regressions/$name" log="$build/$target.long.log"
  mapfile -t dirs < <(inputs "$target")
  [ "${dirs[-1]}" = "$regressions" ] && unset 'dirs[-1]'
  mkdir -p "${dirs[0]}" "$artifacts"
  local before
  before="$(ls "$artifacts" | sort)"
  echo "fuzz: $target for $runs executions over $jobs processes"
  "$build/$target" -fork="$jobs" -ignore_crashes=1 -runs="$runs" "${flags[@]}" $(campaign_flags "$target") -artifact_prefix="$artifacts" \
    "${dirs[@]}" >"$log" 2>&1 || true
  local crashes=0
  for crash in $(comm -13 <(echo "$before") <(ls "$artifacts" | sort)); do
    mkdir -p "$regressions"
    cp "$artifacts/$crash" "$regressions/$crash"
    crashes=$((crashes + 1))
    echo "fuzz: $target crashed; kept as fuzz/regressions/$name/$crash"
  done
  local made
  made="$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')"
  echo "fuzz: $target executions ${made:-0}, $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1), $crashes new crash inputs"
  [ "$crashes" -eq 0 ] && [ -n "$made" ]
}

status=0
if [ "$mode" = short ]; then
  for target in $targets; do short "$target" || status=1; done
else
  for target in $targets; do long "$target" || status=1; done
  echo "fuzz: campaign done; new files in fuzz/regressions/ are the crashes to mend and commit"
fi
exit $status
