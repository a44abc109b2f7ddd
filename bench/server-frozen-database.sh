#!/usr/bin/env bash
# How long quillora-server holds GET /api/session while its PostgreSQL cluster is frozen (SIGSTOP to
# the postmaster and every process of the cluster), on loopback.
#   bench/server-frozen-database.sh [DATABASE_URL] [FREEZE_SECONDS]
# DATABASE_URL defaults to QUILLORA_TEST_POSTGRES_URL, the cluster that scripts/lib/test-session
# starts: run it as `dbus-run-session -- scripts/lib/test-session bench/server-frozen-database.sh`.
# The cluster must run on this machine, under a user this one may signal. It is frozen for
# FREEZE_SECONDS (default 25) and resumed then, or at once when the bench ends early. Prints the status
# and duration of a probe on the pooled connection, of one right after it, and of one after the
# resume.
set -euo pipefail
# shellcheck source=bench/server-bench.sh
source "$(dirname "$0")/server-bench.sh"
database="${1:-${QUILLORA_TEST_POSTGRES_URL:-}}"
freeze="${2:-25}"
[ -n "$database" ] || { echo "give a postgresql:// URL or run inside scripts/lib/test-session" >&2; exit 1; }

data_dir="$(psql "$database" -Atc "SELECT setting FROM pg_settings WHERE name = 'data_directory'")"
postmaster="$(head -n1 "$data_dir/postmaster.pid")"
args=(--database "$database")
# shellcheck disable=SC2206
args+=(${QUILLORA_BENCH_SERVER_ARGS:-})
start_server "${args[@]}"
token="$(sign_in frozen@example.com)"

# Prints the status and the seconds of a session probe.
probe() {
  curl -s -o /dev/null --max-time 120 -w '%{http_code} %{time_total}s' -H "Authorization: Bearer $token" \
    "$base/api/session" || true
}
warm="$(probe)"

mapfile -t cluster < <(echo "$postmaster"; ps -o pid= --ppid "$postmaster" | tr -d ' ')
on_exit "kill -CONT ${cluster[*]} 2>/dev/null"
kill -STOP "${cluster[@]}"
(sleep "$freeze" && kill -CONT "${cluster[@]}") &
resumer=$!
first="$(probe)"
second="$(probe)"
wait "$resumer"
after="$(probe)"

echo "server-frozen-database: cluster of $data_dir frozen for ${freeze}s"
echo "GET /api/session before the freeze:          $warm"
echo "GET /api/session frozen, pooled connection:  $first"
echo "GET /api/session frozen, the next one:       $second"
echo "GET /api/session after the resume:           $after"
