#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL 15 cluster: a fresh data folder in a temporary
# directory, listening only on a Unix socket there, stopped and removed afterwards. The command
# finds it in MEMORIA_TEST_POSTGRES (a libpq connection string); when the cluster cannot start,
# MEMORIA_TEST_POSTGRES_SKIP says why and the PostgreSQL tests skip with that reason.
# initdb refuses to run as root, so as root the cluster runs as the postgres user.
# For the tests the cluster skips its file syncs; MEMORIA_PG_DURABLE=1 keeps PostgreSQL's own
# defaults (every commit flushed before it returns), and MEMORIA_PG_OPTIONS adds server options
# ("-c synchronous_commit=off", say).
set -uo pipefail
bin="${MEMORIA_PG_BIN:-/usr/lib/postgresql/15/bin}"
dir="$(mktemp -d "${TMPDIR:-/tmp}/memoria-pg.XXXXXX")"
run() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  if id postgres >/dev/null 2>&1; then
    chown postgres "$dir"
    run() { runuser -u postgres -- "$@"; }
  fi
fi
options="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
[ "${MEMORIA_PG_DURABLE:-0}" = 1 ] && options=""
started=0
cleanup() {
  [ "$started" = 1 ] && run "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT
if [ ! -x "$bin/initdb" ]; then
  export MEMORIA_TEST_POSTGRES_SKIP="PostgreSQL 15 is not installed ($bin/initdb missing)"
elif ! run "$bin/initdb" -D "$dir/data" -A trust -U postgres >"$dir/initdb.log" 2>&1; then
  export MEMORIA_TEST_POSTGRES_SKIP="initdb failed: $(tail -n 2 "$dir/initdb.log" | tr '\n' ' ')"
elif ! run "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c max_connections=400 $options ${MEMORIA_PG_OPTIONS:-}" \
    start >/dev/null 2>&1; then
  export MEMORIA_TEST_POSTGRES_SKIP="PostgreSQL did not start: $(tail -n 2 "$dir/server.log" 2>/dev/null | tr '\n' ' ')"
else
  started=1
  export MEMORIA_TEST_POSTGRES="host=$dir user=postgres"
  echo "with-postgres: throwaway PostgreSQL cluster on $dir"
fi
[ -n "${MEMORIA_TEST_POSTGRES_SKIP:-}" ] && echo "with-postgres: $MEMORIA_TEST_POSTGRES_SKIP" >&2
"$@"
