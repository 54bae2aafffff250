#!/usr/bin/env bash
# memoria-server under load on this machine, over loopback: a Release build in build/bench,
# then the load generator at each client count on SQLite and on a throwaway PostgreSQL. The
# server runs on two cores (taskset), the generator on the others, both at niceness NICE (so
# that the machine's other work does not take those cores from them). One JSON line per run.
#   CLIENTS="1000 5000 20000"  STORAGES="sqlite postgres"  PLAY_SECONDS=20  MOVE_INTERVAL=1  MOVE_JITTER=0.5  NICE=-10
#   NEIGHBOUR=8: that many CPU-bound processes on the other cores for the run (a busy machine)
#   INSTANCES=2: servers on one PostgreSQL database, two cores each, matches across them
#   PG_NICE=-10: PostgreSQL's processes at that niceness (a database machine of its own)
#   REALTIME=10: the server under the round-robin real-time policy (its cores as if its own)
#   SERVER_THREADS=N: the server's network threads (default: its own, one per core less one)
#   SERVER_BIN=path: another memoria-server build to measure (a before and after side by side)
#   MOVE_INTERVAL="1 0.5 0.25": one run per interval (a higher offer of moves per match)
#   SCALE=1: PostgreSQL only; at each interval one instance of CLIENTS, then two of twice as
#     many, and at the end each count's capacity: its most moves/s at a relay p99 of at most
#     P99_BOUND ms (default 20), and two's against one's
# PostgreSQL keeps its own durable defaults here, unlike the tests' cluster (PG_DURABLE=0 for
# theirs); PG_OPTIONS adds server options, "-c synchronous_commit=off" say.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEMORIA_TESTS=OFF -DMEMORIA_SANITIZE=OFF >/dev/null
cmake --build "$build" --target memoria-server memoria-bench-server
# Two sockets per client, both ends on this machine.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.jsonl
scale=${SCALE:-0}
[ "$scale" = 1 ] && STORAGES=postgres
for storage in ${STORAGES:-sqlite postgres}; do
  for interval in ${MOVE_INTERVAL:-1}; do
  for clients in ${CLIENTS:-1000 5000 20000}; do
  for instances in $([ "$scale" = 1 ] && echo 1 2 || echo "${INSTANCES:-1}"); do
    n=$clients
    [ "$scale" = 1 ] && n=$((clients * instances))
    args=(--server "${SERVER_BIN:-$build/server/memoria-server}" --clients "$n" --storage "$storage" --work-dir "$work"
          --play-seconds "${PLAY_SECONDS:-20}" --move-interval "$interval" --move-jitter "${MOVE_JITTER:-0.5}" --server-cores "${SERVER_CORES:-auto}"
          --nice "${NICE:--10}" --neighbour "${NEIGHBOUR:-0}" --server-threads "${SERVER_THREADS:-0}" --realtime "${REALTIME:-0}")
    [ "$storage" = postgres ] && args+=(--instances "$instances")
    if [ "$storage" = postgres ]; then
      # A fresh database per run in a throwaway cluster.
      MEMORIA_PG_DURABLE=${PG_DURABLE:-1} MEMORIA_PG_OPTIONS=${PG_OPTIONS:-} "$root/scripts/with-postgres.sh" bash -c '
        [ -n "${MEMORIA_TEST_POSTGRES:-}" ] || { echo "server-load: $MEMORIA_TEST_POSTGRES_SKIP" >&2; exit 0; }
        psql "$MEMORIA_TEST_POSTGRES dbname=postgres" -qc "CREATE DATABASE load" &&
        echo "server-load: PostgreSQL $(psql "$MEMORIA_TEST_POSTGRES dbname=load" -tAc "SELECT string_agg(name || '"'='"' || setting, '"' '"' ORDER BY name) FROM pg_settings WHERE name IN ('"'fsync'"', '"'synchronous_commit'"', '"'full_page_writes'"')")" >&2 &&
        if [ -n "${PG_NICE:-}" ]; then
          # The database stands for a machine of its own: its processes, and every backend
          # they start, at this niceness, in a scheduling group of that niceness.
          pm=$(head -1 "$(psql "$MEMORIA_TEST_POSTGRES dbname=load" -tAc "SHOW data_directory")/postmaster.pid")
          for p in "$pm" $(ps -o pid= --ppid "$pm"); do renice -n "$PG_NICE" -p "$p" >/dev/null; done
          echo "$PG_NICE" > "/proc/$pm/autogroup" 2>/dev/null || true
          echo "server-load: PostgreSQL at niceness $PG_NICE" >&2
        fi &&
        "$0" "$@" --postgres "$MEMORIA_TEST_POSTGRES dbname=load" &&
        pm=$(head -1 "$(psql "$MEMORIA_TEST_POSTGRES dbname=load" -tAc "SHOW data_directory")/postmaster.pid") &&
        sleep 1 &&
        # The database'"'"'s processes, the backends that have ended included (reaped by the postmaster).
        ticks=$(for p in "$pm" $(ps -o pid= --ppid "$pm"); do awk '"'"'{print $14 + $15 + $16 + $17}'"'"' "/proc/$p/stat" 2>/dev/null; done | awk '"'"'{s += $1} END {print s}'"'"') &&
        echo "server-load: PostgreSQL over the whole run (sign-ins too): $((ticks / $(getconf CLK_TCK))) s of CPU, $(psql "$MEMORIA_TEST_POSTGRES dbname=load" -tAc "SELECT format('"'%s of log, %s flushes, %s commits, %s of %s row updates HOT'"', pg_size_pretty(w.wal_bytes), w.wal_sync, d.xact_commit, t.n_tup_hot_upd, t.n_tup_upd) FROM pg_stat_wal w, pg_stat_database d, pg_stat_user_tables t WHERE d.datname = '"'load'"' AND t.relname = '"'docs'"'")" >&2' "$build/bench/memoria-bench-server" "${args[@]}"
    else
      "$build/bench/memoria-bench-server" "${args[@]}"
    fi | tee -a "$results"
  done
  done
  done
done
[ "$scale" = 1 ] || exit 0
# Capacity: the most moves a second each count carried within the bound.
python3 - "$results" "${P99_BOUND:-20}" <<'PY'
import json, sys
bound = float(sys.argv[2])
runs = [json.loads(l) for l in open(sys.argv[1]) if l.startswith('{"clients"')]
best = {}
for r in runs:
    k = r["instances"]
    if r["relay_p99_ms"] <= bound and r["moves_per_s"] > best.get(k, {}).get("moves_per_s", 0):
        best[k] = r
out = {"p99_bound_ms": bound,
       "runs": [{k: r[k] for k in ("instances", "connected", "move_interval_s", "moves_per_s", "relay_p50_ms", "relay_p99_ms",
                                  "server_cpu_us_per_move", "load_average")} for r in runs]}
for k, r in sorted(best.items()):
    out[f"capacity_{k}"] = {"moves_per_s": round(r["moves_per_s"]), "relay_p99_ms": r["relay_p99_ms"],
                            "move_interval_s": r["move_interval_s"]}
if 1 in best and 2 in best:
    out["two_over_one"] = round(best[2]["moves_per_s"] / best[1]["moves_per_s"], 2)
else:
    out["two_over_one"] = None  # a count had no run within the bound
print(json.dumps({"scale": out}))
PY
