# shellcheck shell=bash
# Sourced by scripts/lib/test-session: the product server of this build on loopback, with a data folder
# of its own (mail goes to files there) and both speech vendors pointed at a free port, where the tests
# run their vendor stand-in, and its language model pointed at another, where tests run an
# OpenAI-compatible stand-in. Exports QUILLORA_TEST_SERVER_URL, QUILLORA_TEST_SERVER_DATA_DIR,
# QUILLORA_TEST_SPEECH_VENDOR_PORT and QUILLORA_TEST_MODEL_PORT. Tests that answer on one of the ports
# share it: RESOURCE_LOCK speech-vendor or language-model. Google sign-in accepts the client
# QUILLORA_TEST_GOOGLE_CLIENT_ID and exchanges codes at the token endpoint "/token" of
# QUILLORA_TEST_GOOGLE_PORT, where a test runs its Google stand-in (RESOURCE_LOCK google).
server_bin="$root/build/default/server/quillora-server"
if [ -x "$server_bin" ]; then
  server_root="$QUILLORA_TEST_RUNTIME/quillora-server"
  mkdir -p "$server_root/data"

  # A port that refuses connections has no listener yet. Below Linux's ephemeral range (32768 and up), so
  # that no outgoing connection of a test running meanwhile takes it before the stand-in listens.
  free_port() {
    local candidate
    for candidate in $(shuf -i 20000-32767 -n 100); do
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        echo "$candidate"
        return
      fi
    done
  }
  vendor_port="$(free_port)"
  model_port="$(free_port)"
  while [ "$model_port" = "$vendor_port" ]; do model_port="$(free_port)"; done
  google_port="$(free_port)"
  while [ "$google_port" = "$vendor_port" ] || [ "$google_port" = "$model_port" ]; do google_port="$(free_port)"; done
  google_client_id=123456789012-quillora-test.apps.googleusercontent.com

  env QUILLORA_SERVER_SONIOX_API_KEY=test-soniox-master-key \
    QUILLORA_SERVER_SONIOX_API_URL="http://127.0.0.1:$vendor_port" \
    QUILLORA_SERVER_DEEPGRAM_API_KEY=test-deepgram-master-key \
    QUILLORA_SERVER_DEEPGRAM_API_URL="http://127.0.0.1:$vendor_port" \
    QUILLORA_SERVER_LLM_URL="http://127.0.0.1:$model_port/v1" \
    QUILLORA_SERVER_LLM_MODEL=test-rewriter QUILLORA_SERVER_LLM_API_KEY=test-model-key \
    QUILLORA_SERVER_GOOGLE_CLIENT_IDS="$google_client_id" \
    QUILLORA_SERVER_GOOGLE_TOKEN_URL="http://127.0.0.1:$google_port/token" \
    QUILLORA_SERVER_CODE_REQUESTS_PER_CLIENT=100000 \
    QUILLORA_SERVER_CODE_REQUESTS_PER_ADDRESS=100000 \
    QUILLORA_SERVER_STT_REQUESTS_PER_ACCOUNT=100000 \
    "$server_bin" --listen 127.0.0.1:0 --data-dir "$server_root/data" >"$server_root/server.log" 2>&1 &
  server_pid=$!
  on_exit "kill $server_pid"

  server_url=
  for _ in $(seq 200); do
    server_url="$(grep -o -m1 -E 'listening on http://127\.0\.0\.1:[0-9]+' "$server_root/server.log" | cut -d' ' -f3)" || true
    [ -n "$server_url" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$server_url" ]; then
    echo "quillora-server: did not start" >&2
    cat "$server_root/server.log" >&2
    return 1
  fi
  export QUILLORA_TEST_SERVER_URL="$server_url"
  export QUILLORA_TEST_SERVER_DATA_DIR="$server_root/data"
  export QUILLORA_TEST_SPEECH_VENDOR_PORT="$vendor_port"
  export QUILLORA_TEST_MODEL_PORT="$model_port"
  export QUILLORA_TEST_GOOGLE_PORT="$google_port"
  export QUILLORA_TEST_GOOGLE_CLIENT_ID="$google_client_id"
fi
