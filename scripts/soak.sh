#!/usr/bin/env bash
# A bounded soak of memoria-server over loopback: the load generator (bench/ServerLoad.cpp) plays
# matches against one server for SOAK_MINUTES while this script samples the server once a
# minute: resident memory, open descriptors, and from its /metrics the relay p99 (commit to
# snapshot sent, over that minute) and the conflict rate (conflicts per commit, that minute).
# Ends with the first, middle and last minute and the growth between first and last.
#   SOAK_CLIENTS=5000  SOAK_MINUTES=30  SOAK_STORAGE=sqlite  SERVER_CORES=auto  MOVE_INTERVAL=1
# (SERVER_CORES: a taskset list, or auto, the two idlest cores when it starts.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
clients=${SOAK_CLIENTS:-5000}
minutes=${SOAK_MINUTES:-30}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORIA_TESTS=OFF -DMEMORIA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target memoria-server memoria-bench-server
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
work=$(mktemp -d)
table=$work/minutes.txt
bench_pid=
cleanup() {
  # The generator leads a process group of its own: its load processes and the server go too.
  [ -n "$bench_pid" ] && kill -- "-$bench_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

setsid "$build/bench/memoria-bench-server" --server "$build/server/memoria-server" --clients "$clients" \
  --storage "${SOAK_STORAGE:-sqlite}" --work-dir "$work" --play-seconds "$((minutes * 60 + 30))" \
  --move-interval "${MOVE_INTERVAL:-1}" --server-cores "${SERVER_CORES:-auto}" >"$work/bench.json" 2>"$work/bench.log" &
bench_pid=$!

# The server is the generator's child (through taskset, which becomes it); its port is on its
# command line. By name: the generator's load processes are its children too.
server_pid=
for _ in $(seq 1 100); do
  server_pid=$(pgrep -P "$bench_pid" -x memoria-server | head -n 1 || true)
  [ -n "$server_pid" ] && break
  sleep 0.2
done
[ -n "$server_pid" ] || { echo "soak: the server did not start" >&2; cat "$work/bench.log" >&2; exit 1; }
port=$(tr '\0' '\n' <"/proc/$server_pid/cmdline" | awk 'p { print; exit } $0 == "--port" { p = 1 }')

metric() {  # the value of one counter line in a metrics text
  awk -v name="$2" '$1 == name { print $2; found = 1 } END { if (!found) print 0 }' <<<"$1"
}
# p99 of the relay histogram's growth between two metrics texts (upper bound of its bucket).
p99() {
  awk '
    FNR == 1 { file++ }
    /^memoria_relay_seconds_bucket/ {
      match($0, /le="[^"]*"/); le = substr($0, RSTART + 4, RLENGTH - 5)
      if (file == 1) a[le] = $2; else { b[le] = $2; order[++n] = le }
    }
    END {
      total = b[order[n]] - a[order[n]]
      if (total <= 0) { print "-"; exit }
      for (i = 1; i <= n; i++) if (b[order[i]] - a[order[i]] >= 0.99 * total) { print order[i]; exit }
    }' "$1" "$2"
}

# The minutes are counted from when the clients are connected (the server holds a descriptor
# for each), so the first one is play, not sign-ins.
for _ in $(seq 1 240); do
  [ "$(ls "/proc/$server_pid/fd" 2>/dev/null | wc -l)" -ge "$clients" ] && break
  sleep 0.5
done
echo "soak: $clients clients for $minutes min against pid $server_pid on port $port"
printf '%-6s %-10s %-6s %-12s %-10s %-8s\n' minute rss_kib fds relay_p99_s conflicts commits | tee "$table"
curl -s "http://127.0.0.1:$port/metrics" >"$work/m0" || true
for minute in $(seq 1 "$minutes"); do
  sleep 60
  kill -0 "$server_pid" 2>/dev/null || { echo "soak: the server stopped before minute $minute" >&2; break; }
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$server_pid/status")
  fds=$(ls "/proc/$server_pid/fd" | wc -l)
  curl -s "http://127.0.0.1:$port/metrics" >"$work/m1" || true
  m0=$(cat "$work/m0") m1=$(cat "$work/m1")
  commits=$(( $(metric "$m1" memoria_commits_total) - $(metric "$m0" memoria_commits_total) ))
  conflicts=$(( $(metric "$m1" memoria_conflicts_total) - $(metric "$m0" memoria_conflicts_total) ))
  printf '%-6s %-10s %-6s %-12s %-10s %-8s\n' "$minute" "$rss" "$fds" "$(p99 "$work/m0" "$work/m1")" "$conflicts" "$commits" | tee -a "$table"
  mv "$work/m1" "$work/m0"
done
wait "$bench_pid" || true
bench_pid=
echo "soak: the generator's own summary:"
cat "$work/bench.json"
rows=$(($(wc -l <"$table") - 1))
if [ "$rows" -ge 1 ]; then
  first=$(sed -n 2p "$table") middle=$(sed -n "$((rows / 2 + 2))p" "$table") last=$(sed -n "$((rows + 1))p" "$table")
  echo "soak: first  $first"
  echo "soak: middle $middle"
  echo "soak: last   $last"
  awk -v f="$first" -v l="$last" 'BEGIN { split(f, a); split(l, b);
    printf "soak: growth first to last: resident %+d KiB, descriptors %+d\n", b[2] - a[2], b[3] - a[3] }'
fi
