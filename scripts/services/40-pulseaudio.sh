# shellcheck shell=bash
# Sourced by scripts/lib/test-session: a PulseAudio daemon with a virtual microphone. Sound played to
# the null sink "quillora_speaker" (paplay's default) comes back from "quillora_microphone", a source
# remapped from the sink's monitor and made the default input. The socket lives in the services folder
# and PULSE_SERVER names it, so test programs with a HOME of their own still find it.
pulse_root="$QUILLORA_TEST_RUNTIME/pulse"
mkdir -p "$pulse_root/state"
cat >"$pulse_root/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse_root/native auth-anonymous=1
load-module module-null-sink sink_name=quillora_speaker rate=48000 channels=2
load-module module-remap-source source_name=quillora_microphone master=quillora_speaker.monitor
set-default-sink quillora_speaker
set-default-source quillora_microphone
PA
env HOME="$pulse_root" PULSE_RUNTIME_PATH="$pulse_root" PULSE_STATE_PATH="$pulse_root/state" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -F "$pulse_root/default.pa" >"$pulse_root/pulseaudio.log" 2>&1 &
pulse_pid=$!
on_exit "kill $pulse_pid"
export PULSE_SERVER="unix:$pulse_root/native"

pulse_ready=no
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    pulse_ready=yes
    break
  fi
  kill -0 "$pulse_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$pulse_ready" != yes ]; then
  echo "pulseaudio: did not start" >&2
  cat "$pulse_root/pulseaudio.log" >&2
  return 1
fi
