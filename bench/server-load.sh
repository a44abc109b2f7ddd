#!/usr/bin/env bash
# Load test of quillora-server on loopback with wrk.
#   bench/server-load.sh [DATABASE_URL] [SECONDS]
# DATABASE_URL defaults to SQLite in a temporary folder; give a postgresql:// URL of an empty
# database to measure PostgreSQL. The server runs on two cores (taskset) when the machine has four
# or more, wrk on the others. Prints requests per second and p99 latency per endpoint, and of
# GET /api/session again while another account holds four rewrites that a stand-in language model
# (python3, on loopback) answers only after 30 seconds.
set -euo pipefail
# shellcheck source=bench/server-bench.sh
source "$(dirname "$0")/server-bench.sh"
database="${1:-}"
seconds="${2:-10}"
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }

python3 "$bench_root/bench/slow_model.py" "$work/model.port" 30 &
model_pid=$!
# The model first: the server's stop waits for the rewrites it holds.
on_exit "kill $model_pid 2>/dev/null; wait $model_pid 2>/dev/null"
for _ in $(seq 200); do
  [ -s "$work/model.port" ] && break
  sleep 0.05
done

wrk_cpus=()
if [ "$(nproc)" -ge 4 ]; then
  server_cpus=(taskset -c "0,1")
  wrk_cpus=(taskset -c "2-$(($(nproc) - 1))")
fi
args=(--code-requests-per-address 1000000 --usage-reports-per-account 1000000
  --llm-url "http://127.0.0.1:$(cat "$work/model.port")/v1")
[ -n "$database" ] && args+=(--database "$database")
# shellcheck disable=SC2206
args+=(${QUILLORA_BENCH_SERVER_ARGS:-})
start_server "${args[@]}"

token="$(sign_in load@example.com)"
greedy="$(sign_in greedy@example.com)"

report() {
  local name="$1" out="$2"
  local rps p99
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  local errors
  errors="$(grep -E 'Non-2xx|Socket errors' <<<"$out" || true)"
  printf '%-24s %10s req/s   p99 %8s   %s\n' "$name" "$rps" "$p99" "$errors"
}

echo "server-load: ${database:-sqlite} database, ${seconds}s per endpoint, 50 connections"
out="$("${wrk_cpus[@]}" wrk -t2 -c50 -d"${seconds}s" --latency -H "Authorization: Bearer $token" "$base/api/session")"
report "GET /api/session" "$out"
out="$(QUILLORA_BENCH_TOKEN="$token" "${wrk_cpus[@]}" wrk -t2 -c50 -d"${seconds}s" --latency \
  -s "$bench_root/bench/server-words.lua" "$base")"
report "POST /api/words" "$out"

# "busy": another account holds its four rewrites meanwhile.
for _ in 1 2 3 4; do
  curl -s -o /dev/null --max-time 40 -H "Authorization: Bearer $greedy" -H 'Content-Type: application/json' \
    -d '{"prompt":"a","mode":"raw"}' "$base/api/refine" &
done
sleep 1 # the four reach the model
out="$("${wrk_cpus[@]}" wrk -t2 -c50 -d"${seconds}s" --latency -H "Authorization: Bearer $token" "$base/api/session")"
report "GET /api/session, busy" "$out"
