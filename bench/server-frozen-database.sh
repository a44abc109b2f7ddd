#!/usr/bin/env bash
# How long quillora-server holds GET /api/session while its PostgreSQL cluster is frozen (SIGSTOP to
# the postmaster and every process of the cluster), on loopback.
#   bench/server-frozen-database.sh [DATABASE_URL] [FREEZE_SECONDS] [TOGETHER]
# DATABASE_URL defaults to QUILLORA_TEST_POSTGRES_URL, the cluster that scripts/lib/test-session
# starts: run it as `dbus-run-session -- scripts/lib/test-session bench/server-frozen-database.sh`.
# The cluster must run on this machine, under a user this one may signal. It is frozen for
# FREEZE_SECONDS (default 25) and resumed then, or at once when the bench ends early. Prints the status
# and duration of the first probes, TOGETHER of them at once (default 1; one of them gets the pooled
# connection, the others wait for it or open new ones), of one right after them, and of one after the
# resume. Settings such as --database-timeout-seconds come from QUILLORA_BENCH_SERVER_ARGS.
set -euo pipefail
# shellcheck source=bench/server-bench.sh
source "$(dirname "$0")/server-bench.sh"
database="${1:-${QUILLORA_TEST_POSTGRES_URL:-}}"
freeze="${2:-25}"
together="${3:-1}"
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
  curl -s -o /dev/null --max-time 120 -w '%{http_code} %{time_total}s\n' -H "Authorization: Bearer $token" \
    "$base/api/session" || true
}
warm="$(probe)"

mapfile -t cluster < <(echo "$postmaster"; ps -o pid= --ppid "$postmaster" | tr -d ' ')
on_exit "kill -CONT ${cluster[*]} 2>/dev/null"
kill -STOP "${cluster[@]}"
(sleep "$freeze" && kill -CONT "${cluster[@]}") &
resumer=$!
first="$(together "$together" probe)"
second="$(probe)"
wait "$resumer"
after="$(probe)"

echo "server-frozen-database: cluster of $data_dir frozen for ${freeze}s"
printf '%-45s %s\n' "GET /api/session before the freeze:" "$warm" \
  "GET /api/session frozen, $together at once:" "$first" \
  "GET /api/session frozen, the next one:" "$second" \
  "GET /api/session after the resume:" "$after"
