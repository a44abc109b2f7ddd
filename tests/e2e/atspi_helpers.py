# SPDX-License-Identifier: MIT
"""What the end-to-end tests use to find, read and press our widgets through AT-SPI, as a user's
assistive technology does."""
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TIMEOUT = 30
# libatspi gives up on an application's reply after 0.8 s (15 s in its first seconds) and reports the node as
# gone; on a loaded machine that turns a slow answer into a missing page or a failed press. The tests wait
# for the answer itself instead, bounded as D-Bus bounds a call.
REPLY_TIMEOUT_MS = 25000
Atspi.set_timeout(REPLY_TIMEOUT_MS, REPLY_TIMEOUT_MS)


def wait_for(what, condition, timeout=TIMEOUT):
    """Polls `condition` until it gives a true value, which it returns; fails after `timeout` seconds."""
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


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def find(node, role, predicate, visible_only=False, accept=lambda node: True):
    """The first node below `node` (itself included) of `role` (any role when None) whose name passes and
    that `accept` takes."""
    try:
        if visible_only and node.get_role() != Atspi.Role.APPLICATION and not showing(node):
            return None
        if (role is None or node.get_role() == role) and predicate(node.get_name()) and accept(node):
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and find(child, role, predicate, visible_only, accept)
            if found:
                return found
    except GLib.Error:
        pass
    return None


def find_all(node, role, predicate):
    """Every node below `node` (itself included) of `role` (any role when None) whose name passes, in tree
    order."""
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


def widget(pid, role, predicate, visible_only=False, accept=lambda node: True):
    app = application(pid)
    return app is not None and find(app, role, predicate, visible_only, accept)


def sensitive(node):
    return node.get_state_set().contains(Atspi.StateType.SENSITIVE)


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def do_action(node, name):
    """Runs the action called `name` ("Press", "Toggle", …) of `node`."""
    actions = node.get_action_iface()
    for i in range(actions.get_n_actions()):
        if actions.get_action_name(i) == name:
            return actions.do_action(i)
    raise AssertionError(f'no action "{name}" on {node.get_name()!r}')


def set_text(node, text):
    """Replaces the text of an editable field, as typing it would."""
    if not node.get_editable_text_iface().set_text_contents(text):
        raise AssertionError(f"could not type into {node.get_name()!r}")


def text_of(node):
    """The whole text of a text widget."""
    return node.get_text_iface().get_text(0, -1)


def named(pid, role, name, timeout=TIMEOUT):
    """Waits for the widget of `role` called `name` and returns it."""
    return wait_for(f'"{name}"', lambda: widget(pid, role, lambda text: text == name), timeout)


def _a11y_properties(method, parameters):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method, parameters,
                         None, Gio.DBusCallFlags.NONE, 5000, None)


def desktop_accessibility():
    """Whether the desktop's accessibility switch (org.a11y.Status IsEnabled) is on."""
    return _a11y_properties("Get", GLib.Variant("(ss)", ("org.a11y.Status", "IsEnabled"))).unpack()[0]


def set_desktop_accessibility(enabled):
    _a11y_properties("Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", enabled))))
