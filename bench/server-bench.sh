# shellcheck shell=bash
# Sourced by the server benches: a work folder, the server of this build (or the executable that
# QUILLORA_BENCH_SERVER names, to measure a build before a change) on loopback with its data folder
# there, and sign-in through the codes it writes to its mail folder. At exit the commands given to
# on_exit run in the order given, then the server stops and the work folder goes.
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
server="${QUILLORA_BENCH_SERVER:-$bench_root/build/default/server/quillora-server}"
[ -x "$server" ] || { echo "build first: cmake --build --preset default" >&2; exit 1; }

work="$(mktemp -d /tmp/quillora-bench-XXXXXX)"
server_pid=""
server_cpus=()
bench_cleanups=()
on_exit() { bench_cleanups+=("$1"); }
bench_cleanup() {
  local command
  for command in "${bench_cleanups[@]}"; do eval "$command" || true; done
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap bench_cleanup EXIT

# Starts the server (prefixed by the command in server_cpus, if any) with the given settings besides
# its address and data folder; sets server_pid and base, the server's URL.
start_server() {
  "${server_cpus[@]}" "$server" --listen 127.0.0.1:0 --data-dir "$work/data" "$@" 2>"$work/server.log" &
  server_pid=$!
  local port=""
  for _ in $(seq 200); do
    port="$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$work/server.log" | sed 's/.*://' || true)"
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$work/server.log" >&2; exit 1; }
  base="http://127.0.0.1:$port"
}

# Prints the session token of a new sign-in of the address, and a line break.
sign_in() {
  local email="$1" code mails
  curl -sf -H 'Content-Type: application/json' -d "{\"email\":\"$email\"}" "$base/api/email-request" >/dev/null
  mails=("$work"/data/mail/*)
  code="$(grep -ho 'code is [0-9]\{6\}' "${mails[-1]}" | grep -o '[0-9]\{6\}')"
  curl -sf -H 'Content-Type: application/json' \
    -d "{\"email\":\"$email\",\"code\":\"$code\",\"agreedToTerms\":\"true\",\"consentVersion\":\"2026-07-13\",\
\"device\":{\"id\":\"6f1c2b8e-3d4a-4f5b-9c7d-0e1f2a3b4c5d\",\"platform\":\"macos\",\"name\":\"Mac\"}}" \
    "$base/api/email-verify" | sed 's/.*"token":"\([^"]*\)".*/\1/'
  echo
}

# Runs the command COUNT times at once, each printing "STATUS SECONDS [RETRY-AFTER]"; prints how many got
# each status (and Retry-After), and after how many seconds.
together() {
  local count="$1" pids=() i
  shift
  for i in $(seq "$count"); do
    "$@" >"$work/together.$i" &
    pids+=($!)
  done
  wait "${pids[@]}"
  cat "$work"/together.* | awk '{ s = $1 ($3 != "" ? " (Retry-After " $3 ")" : ""); n[s]++; t = $2 + 0
      if (!(s in lo) || t < lo[s]) lo[s] = t; if (t > hi[s]) hi[s] = t }
    END { for (s in n) printf "%d x %s after %.1f-%.1f s   ", n[s], s, lo[s], hi[s]; print "" }'
  rm -f "$work"/together.*
}
