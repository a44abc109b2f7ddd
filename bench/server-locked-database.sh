#!/usr/bin/env bash
# How quillora-server answers while another client of its database holds a lock that its requests need,
# on loopback.
#   bench/server-locked-database.sh [DATABASE] [LOCK_SECONDS] [TOGETHER]
# DATABASE is "sqlite" (the default database, a file in the bench's data folder) or a postgresql:// URL
# (default QUILLORA_TEST_POSTGRES_URL, the cluster that scripts/lib/test-session starts: run it as
# `dbus-run-session -- scripts/lib/test-session bench/server-locked-database.sh`). With PostgreSQL
# another session holds `LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE` and TOGETHER (default 12)
# GET /api/session go at once; with SQLite another process holds `BEGIN IMMEDIATE` (the write lock)
# and TOGETHER (default 4) POST /api/email-request go at once. The lock is held LOCK_SECONDS (default
# 12). Prints the probes' statuses, Retry-After and durations, and one probe after the lock went.
# Settings such as --database-timeout-seconds come from QUILLORA_BENCH_SERVER_ARGS.
set -euo pipefail
# shellcheck source=bench/server-bench.sh
source "$(dirname "$0")/server-bench.sh"
database="${1:-${QUILLORA_TEST_POSTGRES_URL:-sqlite}}"
hold="${2:-12}"
args=(--code-requests-per-address 1000000 --code-requests-per-client 1000000)
[ "$database" = sqlite ] || args+=(--database "$database")
# shellcheck disable=SC2206
args+=(${QUILLORA_BENCH_SERVER_ARGS:-})
start_server "${args[@]}"

# Prints the status, the seconds and the Retry-After of a session probe.
session() {
  curl -s -o /dev/null --max-time 120 -w '%{http_code} %{time_total} %header{retry-after}\n' \
    -H "Authorization: Bearer $token" "$base/api/session" || true
}
# The same for a sign-in code request, a write.
code_request() {
  curl -s -o /dev/null --max-time 120 -w '%{http_code} %{time_total} %header{retry-after}\n' \
    -H 'Content-Type: application/json' -d '{"email":"locked@example.com"}' "$base/api/email-request" ||
    true
}

if [ "$database" = sqlite ]; then
  together="${3:-4}"
  probe=code_request
  file="$work/data/quillora.db"
  (echo '.timeout 10000'; echo 'BEGIN IMMEDIATE;'; sleep "$hold"; echo 'COMMIT;') | sqlite3 "$file" &
  holder=$!
  locked() { ! sqlite3 "$file" 'BEGIN IMMEDIATE; ROLLBACK;' 2>/dev/null; }
  what="another process holding BEGIN IMMEDIATE on the SQLite file"
else
  together="${3:-12}"
  probe=session
  token="$(sign_in locked@example.com)"
  together "$together" session >/dev/null # every connection the probes need is open
  psql -q "$database" -c "BEGIN; LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep($hold); COMMIT;" \
    >/dev/null &
  holder=$!
  locked() {
    [ "$(psql -Atc "SELECT COUNT(*) FROM pg_locks WHERE relation = 'sessions'::regclass AND \
mode = 'AccessExclusiveLock' AND granted" "$database")" = 1 ]
  }
  what="another session holding LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE"
fi
on_exit "kill $holder 2>/dev/null"
until locked; do sleep 0.05; done
first="$(together "$together" "$probe")"
wait "$holder"
after="$("$probe")"

echo "server-locked-database: $what for ${hold}s"
printf '%-30s %s\n' "$together at once, locked:" "$first" "after the lock went:" "$after"
