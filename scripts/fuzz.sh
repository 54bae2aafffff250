#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) into build/fuzz and runs each for a
# short while on its corpus, which is kept between runs. Exits non-zero when a target crashes.
#   FUZZ_SECONDS   time per target (default 10)
#   MEMORIA_BUILD_JOBS  parallel compile jobs (default: the build tool's choice)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-10}"

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" ${MEMORIA_BUILD_JOBS:+-j "$MEMORIA_BUILD_JOBS"}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in nrbf_fuzzer records_fuzzer protocol_fuzzer; do
  seeds="$build/seeds"
  [ "$target" = protocol_fuzzer ] && seeds="$root/fuzz/seeds/protocol"
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    echo "fuzz: $target failed; see $build/$target.log and $artifacts" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$build/$target.log" | sed "s/^/fuzz: $target /"
  fi
done
exit $status
