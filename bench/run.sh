#!/usr/bin/env bash
# Builds the game in Release (no sanitizers) into build/bench and runs every benchmark, then
# prints the figures against their targets. Extra arguments go to the frame benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORIA_TESTS=OFF -DMEMORIA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target memoria-bench-frames memoria-bench-process

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
export SDL_VIDEODRIVER=offscreen
echo "== frame CPU time (in process, software renderer) =="
"$build/bench/memoria-bench-frames" "$@" 2>"$log/frames.err" | tee "$log/frames.txt"
echo
echo "== start-up, memory and idle CPU (the game as a child process) =="
"$build/bench/memoria-bench-process" 2>"$log/process.err" | tee "$log/process.txt"

figure() { grep -h "^= $1 " "$log/frames.txt" "$log/process.txt" | awk '{print $3}'; }
verdict() { awk -v v="$1" -v t="$2" -v way="$3" 'BEGIN { ok = way == "max" ? v <= t : v >= t; print ok ? "met" : "MISSED" }'; }
echo
echo "== summary (targets: ten times sooner than 3.1 s, five times lighter than 262 MiB, no more idle CPU than 1.2%) =="
printf '%-36s %10s %10s %8s\n' figure value target verdict
row() { printf '%-36s %10s %10s %8s\n' "$1" "$2" "$3" "$(verdict "$2" "$3" max)"; }
printf '%-36s %10s\n' "frame CPU median (ms)" "$(figure frame_cpu_median_ms)"
row "frame CPU p99 (ms)" "$(figure frame_cpu_p99_ms)" 2
printf '%-36s %10s\n' "frame CPU max (ms)" "$(figure frame_cpu_max_ms)"
row "start-up to the board (ms)" "$(figure startup_ms)" 310
row "peak resident memory (MiB)" "$(figure peak_rss_mib)" 52.4
row "idle CPU, still board (% of a core)" "$(figure idle_cpu_percent)" 1.2
