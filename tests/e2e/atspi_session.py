# SPDX-License-Identifier: MIT
"""Reading and driving the application through AT-SPI, as assistive technology does: bounded waits, the
application of a process, widgets by role and name."""
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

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


def find(node, role, predicate):
    try:
        if role in (None, node.get_role()) and predicate(node.get_name()):
            return node
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and find(child, role, predicate)
            if found:
                return found
    except GLib.Error:
        pass
    return None


def find_named(node, name):
    """The first node of any role with this accessible name (painted widgets have no role of their own)."""
    return find(node, None, lambda text: text == name)


def widget(pid, role, predicate):
    app = application(pid)
    return app is not None and find(app, role, predicate)


def sensitive(node):
    return node.get_state_set().contains(Atspi.StateType.SENSITIVE)


def press(node):
    node.get_action_iface().do_action(0)
