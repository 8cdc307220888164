#!/usr/bin/env bash
# The hosted backend's schema (cloud/schema/) on a real PostgreSQL server: a throwaway cluster in
# a temporary folder, reached only through a Unix socket in that folder, with a minimal stand-in
# for the hosted auth schema; then the row-level-security and server-time checks. The cluster and
# the folder are removed on every way out.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
RESULTS="${KINMAP_RESULTS:-$ROOT/build/test-results}"
mkdir -p "$RESULTS"
REPORT="$RESULTS/35-cloud-schema.xml"

give_up() {
  echo "35-cloud-schema: $1" >&2
  node "$ROOT/scripts/junit.mjs" crash "$REPORT" 35-cloud-schema "$1"
  exit 1
}

PGBIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -n "$PGBIN" ] && [ -x "$PGBIN/initdb" ] && [ -x "$PGBIN/psql" ] \
  || give_up "no PostgreSQL server under /usr/lib/postgresql (./kinmap setup installs it)"

# A short path: the server's socket path must stay under about 100 characters.
WORK="$(mktemp -d /tmp/kinmap-pg.XXXXXX)" || give_up "could not make a temporary folder"

# The server refuses to run as root; then it runs as the packaged postgres user, which must own
# the folder. Its commands start from inside the folder, since it may not read the caller's.
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || { rm -rf "$WORK"; give_up "running as root, but there is no 'postgres' user to run the server as"; }
  chown postgres: "$WORK"
  as_server_user() { (cd "$WORK" && runuser -u postgres -- "$@"); }
else
  as_server_user() { (cd "$WORK" && "$@"); }
fi

cleanup() {
  if [ -f "$WORK/data/postmaster.pid" ]; then
    as_server_user "$PGBIN/pg_ctl" -D "$WORK/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_server_user "$PGBIN/initdb" -D "$WORK/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
  >"$WORK/initdb.log" 2>&1 \
  || give_up "initdb failed: $(tail -n 5 "$WORK/initdb.log")"

# No TCP listener; durability is of no use for a throwaway cluster. wal_level=logical as on a
# hosted project, where the realtime publication is read by logical decoding.
as_server_user "$PGBIN/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -w -t 30 \
  -o "-k $WORK -c listen_addresses= -c wal_level=logical -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
  start >/dev/null 2>&1 \
  || give_up "the PostgreSQL server did not start: $(tail -n 5 "$WORK/server.log" 2>/dev/null)"

PSQL="$PGBIN/psql" PGHOST="$WORK" PGUSER=postgres PGDATABASE=postgres \
  timeout 120 node "$ROOT/cloud/schema/tests/check-schema.mjs" "$REPORT"
status=$?
[ $status -eq 124 ] && give_up "the schema checks did not finish within 120 s"
exit $status
