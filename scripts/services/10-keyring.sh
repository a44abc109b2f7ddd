# shellcheck shell=bash
# Sourced by scripts/lib/test-session: a GNOME keyring daemon serving the Secret Service on the private
# session bus. It keeps its keyrings in a folder of its own, so the per-test HOME of the test programs
# does not touch them. Unlocking with a password on stdin creates the "login" collection when it is
# missing; the Secret Service's "default" alias resolves to it.
keyring_root="$QUILLORA_TEST_RUNTIME/keyring"
# The keyring's unlock dialog is started by the bus; it shows on the test display.
dbus-update-activation-environment DISPLAY
export QUILLORA_TEST_KEYRING_PASSWORD=quillora-test
mkdir -p "$keyring_root/home" "$keyring_root/data" "$keyring_root/runtime"
chmod 700 "$keyring_root/runtime"
printf '%s' "$QUILLORA_TEST_KEYRING_PASSWORD" | env HOME="$keyring_root/home" XDG_DATA_HOME="$keyring_root/data" \
  XDG_RUNTIME_DIR="$keyring_root/runtime" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$keyring_root/daemon.log" 2>&1 &
keyring_pid=$!
on_exit "kill $keyring_pid"

# Asking for the name before the daemon owns it would make the bus start a second daemon in the real
# HOME, so the first check is one that does not activate anything.
keyring_owns_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
keyring_default_unlocked() {
  local path
  path="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | tr -d ' ')" || return 1
  [ -n "$path" ] && [ "$path" != / ] || return 1
  dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets "$path" \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked \
    2>/dev/null | grep -q false
}
keyring_ready=no
for _ in $(seq 300); do
  kill -0 "$keyring_pid" 2>/dev/null || break
  if keyring_owns_name && keyring_default_unlocked; then
    keyring_ready=yes
    break
  fi
  sleep 0.1
done
if [ "$keyring_ready" != yes ]; then
  echo "keyring: the Secret Service did not come up with an unlocked default collection" >&2
  cat "$keyring_root/daemon.log" >&2
  return 1
fi
