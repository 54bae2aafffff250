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
for storage in ${STORAGES:-sqlite postgres}; do
  for clients in ${CLIENTS:-1000 5000 20000}; do
    args=(--server "${SERVER_BIN:-$build/server/memoria-server}" --clients "$clients" --storage "$storage" --work-dir "$work"
          --play-seconds "${PLAY_SECONDS:-20}" --move-interval "${MOVE_INTERVAL:-1}" --move-jitter "${MOVE_JITTER:-0.5}" --server-cores "${SERVER_CORES:-auto}"
          --nice "${NICE:--10}" --neighbour "${NEIGHBOUR:-0}" --server-threads "${SERVER_THREADS:-0}" --realtime "${REALTIME:-0}")
    [ "$storage" = postgres ] && args+=(--instances "${INSTANCES:-1}")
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
        exec "$0" "$@" --postgres "$MEMORIA_TEST_POSTGRES dbname=load"' "$build/bench/memoria-bench-server" "${args[@]}"
    else
      "$build/bench/memoria-bench-server" "${args[@]}"
    fi
  done
done
