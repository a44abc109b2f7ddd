# SPDX-License-Identifier: MIT
"""What the e2e tests need to drive Quillora's windows as a user would: AT-SPI look-ups, actions and bounded
waits, and the desktop's accessibility switch."""
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TIMEOUT = 30


def wait_for(what, condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def find_all(node, role, predicate):
    """Every node of `role` whose name satisfies `predicate`, in tree order (role None: any role)."""
    found = []
    try:
        if (role is None or node.get_role() == role) and predicate(node.get_name()):
            found.append(node)
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                found.extend(find_all(child, role, predicate))
    except GLib.Error:
        pass
    return found


def find(node, role, predicate):
    nodes = find_all(node, role, predicate)
    return nodes[0] if nodes else None


def widget(pid, role, predicate):
    app = application(pid)
    return app is not None and find(app, role, predicate)


def named(pid, role, name, timeout=TIMEOUT):
    """Waits for the widget of `role` named `name` and returns it."""
    return wait_for(f'"{name}"', lambda: widget(pid, role, lambda text: text == name), timeout)


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def sensitive(node):
    return has_state(node, Atspi.StateType.SENSITIVE)


def checked(node):
    return has_state(node, Atspi.StateType.CHECKED)


def showing(node):
    return has_state(node, Atspi.StateType.SHOWING)


def act(node):
    """Runs the widget's first action: "Press" for a button, "Toggle" for a check box."""
    node.do_action(0)


def _a11y_status(method, parameters):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method, parameters, None,
        Gio.DBusCallFlags.NONE, 5000, None,
    )


def desktop_accessibility():
    """Whether the desktop's accessibility switch (org.a11y.Status IsEnabled) is on."""
    return _a11y_status("Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled"))).unpack()[0]


def set_desktop_accessibility(enabled):
    _a11y_status("Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", enabled))))
