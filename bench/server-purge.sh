#!/usr/bin/env bash
# How much of the rate tables one purge pass of quillora-server empties after minutes of counted
# requests from many accounts, on loopback.
#   bench/server-purge.sh [DATABASE_URL] [ACCOUNTS]
# DATABASE_URL defaults to SQLite in a temporary folder; give a postgresql:// URL of an empty database
# to measure PostgreSQL. The server runs with a rate window of 60 seconds and purges at its start and
# every five minutes. ACCOUNTS (default 500) sign in, then wrk posts usage reports for them in turn
# until shortly before the second pass, so that rate_events holds a row per request over hundreds of
# (account, second) pairs. Prints the rows of rate_events before and after that pass, and how many of
# them were older than the window when it began. Takes about six minutes.
set -euo pipefail
# shellcheck source=bench/server-bench.sh
source "$(dirname "$0")/server-bench.sh"
database="${1:-}"
accounts="${2:-500}"
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }

window=60
interval=300
wrk_cpus=()
if [ "$(nproc)" -ge 4 ]; then
  server_cpus=(taskset -c "0,1")
  wrk_cpus=(taskset -c "2-$(($(nproc) - 1))")
fi
args=(--rate-window-seconds "$window" --usage-reports-per-account 1000000
  --code-requests-per-address 1000000 --code-requests-per-client 1000000)
[ -n "$database" ] && args+=(--database "$database")
started="$(date +%s)"
start_server "${args[@]}"

# The number the query gives.
number() {
  if [ -n "$database" ]; then
    psql "$database" -Atc "$1"
  else
    python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' \
      "$work/data/quillora.db" "$1"
  fi
}

for i in $(seq "$accounts"); do
  sign_in "purge$i@example.com" >>"$work/tokens"
done
load_seconds=$((started + interval - 10 - $(date +%s)))
out="$(QUILLORA_BENCH_TOKENS="$work/tokens" "${wrk_cpus[@]}" wrk -t2 -c50 -d"${load_seconds}s" \
  -s "$bench_root/bench/server-words.lua" "$base")"
rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"

# Rows at or before the cutoff are older than the window when the pass begins (a second or two after
# `interval`).
cutoff=$((started + interval - window))
rows="SELECT COUNT(*) FROM rate_events"
old="$rows WHERE at <= $cutoff"
before="$(number "$rows")"
before_old="$(number "$old")"
while [ "$(date +%s)" -lt $((started + interval + 2)) ]; do sleep 1; done
# The pass has ended when the count stays for three seconds.
last=-1 steady=0
for _ in $(seq 600); do
  now="$(number "$rows")"
  if [ "$now" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
  [ "$steady" -ge 3 ] && break
  last="$now"
  sleep 1
done

kind="${database%%:*}"
echo "server-purge: ${kind:-sqlite} database, $accounts accounts, ${load_seconds}s of POST /api/words at $rps req/s"
printf 'rate_events rows before the pass: %8s (%s older than the window)\n' "$before" "$before_old"
printf 'rate_events rows after the pass:  %8s (%s older than the window)\n' "$(number "$rows")" "$(number "$old")"
