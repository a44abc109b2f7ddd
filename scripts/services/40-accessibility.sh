# shellcheck shell=bash
# Sourced by scripts/lib/test-session: the accessibility bus of at-spi2-core on the private session
# bus, switched on (org.a11y.Status IsEnabled) so that GTK and Qt applications expose their trees.
launcher=/usr/libexec/at-spi-bus-launcher
if [ -x "$launcher" ]; then
  "$launcher" --launch-immediately --a11y=1 >"$QUILLORA_TEST_RUNTIME/at-spi.log" 2>&1 &
  at_spi_pid=$!
  on_exit "kill $at_spi_pid"

  a11y_bus_address() {
    dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | tr -d ' '
  }
  a11y_ready=no
  for _ in $(seq 100); do
    kill -0 "$at_spi_pid" 2>/dev/null || break
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && [ -n "$(a11y_bus_address)" ]; then
      a11y_ready=yes
      break
    fi
    sleep 0.1
  done
  if [ "$a11y_ready" != yes ]; then
    echo "accessibility: the accessibility bus did not come up" >&2
    cat "$QUILLORA_TEST_RUNTIME/at-spi.log" >&2
    return 1
  fi
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
fi
