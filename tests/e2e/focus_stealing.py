#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The main window comes forward under a window manager that prevents focus stealing: xfwm4 with its settings
daemon, /general/prevent_focus_stealing set and /general/activate_action "none" (a window that raises itself
stays where it is), on an X server and session bus of this test's own (the other tests keep the session's
openbox). xfwm4 then refuses every request an application makes for its own window, Qt's raise and
activation included, so the window would only ask for attention; a pager's request with a time is carried out.

A table of cases: the main window behind another application's window, in which the user has just clicked, or
closed; then a later start of the application (with or without a start-up notification id) or the tray menu's
"Open Quillora…". Each leaves the main window shown and active.

Usage: focus_stealing.py QUILLORA"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from private_display import start_session_bus, start_xvfb, window_manager_name
from Xlib import X, Xatom, display
from Xlib.protocol import event as x_event

QUILLORA = None
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
# xfwm4's settings for the test: (property, type, value).
XFWM4_SETTINGS = (("/general/prevent_focus_stealing", "bool", "true"),
                  ("/general/activate_action", "string", "none"))


class Desktop:
    """Xvfb, a session bus, xfconfd with the test's settings, and xfwm4 managing the display."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quillora-xfwm4-")
        self.processes = []
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                           XDG_DATA_HOME=os.path.join(self.home, "data"),
                           XDG_CACHE_HOME=os.path.join(self.home, "cache"))
        for key in ("XDG_STATE_HOME", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS"):
            environment.pop(key, None)
        xvfb, environment["DISPLAY"] = start_xvfb(environment)
        self.processes.append(xvfb)
        bus, environment["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(environment)
        self.processes.append(bus)
        self.environment = environment
        # The bus starts xfconfd for the first query; xfwm4 reads the settings when it starts. By default it
        # brings forward a window that raises itself, whatever the prevention.
        for setting, kind, value in XFWM4_SETTINGS:
            subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", setting, "-n", "-t", kind, "-s", value],
                           env=environment, check=True, timeout=30)
        self.processes.append(subprocess.Popen(["xfwm4", "--compositor=off", "--sm-client-disable"],
                                               env=environment, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(timeout=30)
        shutil.rmtree(self.home, ignore_errors=True)


def property_change_time(window=None):
    """The X server's time now: the time of a property change on `window` (on a window of our own when
    None), as a launcher takes it for a start-up notification id."""
    connection = display.Display()
    try:
        root = connection.screen().root
        if window is None:
            target = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        else:
            target = connection.create_resource_object("window", int(window))
        target.change_attributes(event_mask=X.PropertyChangeMask)
        # Appending nothing changes no value but is reported like any other change.
        target.change_property(connection.intern_atom("_FOCUS_TEST_TIME"), Xatom.INTEGER, 32, [],
                               mode=X.PropModeAppend)
        while True:
            reported = connection.next_event()
            if reported.type == X.PropertyNotify and reported.window == target:
                return reported.time
    finally:
        connection.close()


def activate_as_pager(window):
    """Asks the window manager to bring `window` forward as a pager does for the user's click: source 2 and a
    time. xfwm4 focuses with the time of the last event it handled, which the X server refuses when someone
    has changed the focus since; the property change on the window, which xfwm4 watches, brings that time up
    to date."""
    time = property_change_time(window)
    connection = display.Display()
    try:
        message = x_event.ClientMessage(window=connection.create_resource_object("window", int(window)),
                                      client_type=connection.intern_atom("_NET_ACTIVE_WINDOW"),
                                      data=(32, [2, time, 0, 0, 0]))
        connection.screen().root.send_event(message, event_mask=X.SubstructureRedirectMask |
                                            X.SubstructureNotifyMask)
        # The X server drops what it has not read when a client leaves while another holds the server, as
        # xfwm4 does while it frames a window: the round trip makes sure the request was carried out.
        connection.sync()
    finally:
        connection.close()


def user_time(window):
    """The window's _NET_WM_USER_TIME, the time of the user's last input in it (0 when none), read where the
    window keeps it (_NET_WM_USER_TIME_WINDOW)."""
    connection = display.Display()
    try:
        holder = connection.create_resource_object("window", int(window))
        other = holder.get_full_property(connection.intern_atom("_NET_WM_USER_TIME_WINDOW"), Xatom.WINDOW)
        if other:
            holder = connection.create_resource_object("window", other.value[0])
        time = holder.get_full_property(connection.intern_atom("_NET_WM_USER_TIME"), Xatom.CARDINAL)
        return time.value[0] if time else 0
    finally:
        connection.close()


# Where the main window is when the user asks for it, and how the user asks.
WINDOW_STATES = ("behind the other window", "closed")
REQUESTS = ("a later start with a start-up id", "a later start without one", "Open Quillora…")


class FocusStealingPreventionTest(unittest.TestCase):
    def setUp(self):
        wait_for("xfwm4 to manage the display", lambda: window_manager_name(os.environ) == "Xfwm4")
        for setting, _, value in XFWM4_SETTINGS:
            stored = subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", setting], capture_output=True,
                                    text=True).stdout.strip()
            self.assertEqual(stored, value, setting)
        self.runtime = tempfile.mkdtemp(prefix="quillora-runtime-")
        self.addCleanup(shutil.rmtree, self.runtime, ignore_errors=True)
        os.chmod(self.runtime, 0o700)
        self.processes = []
        self.addCleanup(self.stop_processes)
        self.watcher = TrayWatcher()
        self.addCleanup(self.watcher.stop)
        other = self.spawn([os.path.join(SUPPORT, "gtk-text-window"), "--title", "Other window"])
        self.other_window = wait_for("the other window", lambda: visible_window(other.pid, "Other window"))

    def stop_processes(self):
        for process in reversed(self.processes):
            stop(process)

    def spawn(self, command, environment=None):
        process = subprocess.Popen(command, env=environment, cwd=os.environ["HOME"], stdout=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def start(self, startup_id=None):
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        environment.pop("DESKTOP_STARTUP_ID", None)
        if startup_id:
            environment["DESKTOP_STARTUP_ID"] = startup_id
        return self.spawn([QUILLORA], environment)

    def click_into_other_window(self):
        """Another application's window in front, and the user's click in it: the user's last input is later
        than anything the application saw, so xfwm4 refuses the application's own request to come forward."""
        activate_as_pager(self.other_window)
        wait_for("the other window to be active", lambda: active_window() == self.other_window)
        subprocess.run(["xdotool", "mousemove", "--window", self.other_window, "40", "30"], check=True)
        before = property_change_time()
        subprocess.run(["xdotool", "click", "1"], check=True)
        wait_for("the click in the other window", lambda: user_time(self.other_window) > before)

    def ask_for_the_window(self, request, app):
        if request == "Open Quillora…":
            menu = TrayMenu(self.watcher.item_of(app.pid))
            menu.click(find(menu.layout(), "Open Quillora…")["id"])
            return
        # A launcher's id carries the time of the user's request.
        startup_id = None
        if request == "a later start with a start-up id":
            startup_id = f"launcher-1-host-quillora-0_TIME{property_change_time()}"
        self.assertEqual(self.start(startup_id).wait(timeout=30), 0)

    def test_the_main_window_comes_forward(self):
        for state in WINDOW_STATES:
            for request in REQUESTS:
                with self.subTest(window=state, request=request):
                    app = self.start()
                    try:
                        window = wait_for("the main window", lambda: visible_window(app.pid))
                        if state == "closed":
                            subprocess.run(["wmctrl", "-i", "-c", window], check=True)
                            wait_for("the window to close", lambda: visible_window(app.pid) is None)
                        self.click_into_other_window()
                        self.ask_for_the_window(request, app)
                        wait_for("the main window to be active", lambda: main_window_is_active(app))
                    finally:
                        stop(app)


def main_window_is_active(app):
    window = visible_window(app.pid)
    return window is not None and active_window() == window


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    QUILLORA = sys.argv[1]
    desktop = Desktop()
    try:
        # Everything below, the helpers' D-Bus and X clients included, uses the test's own desktop.
        os.environ.update(desktop.environment)
        from desktop_windows import active_window, visible_window
        from atspi_helpers import wait_for
        from tray_road import TrayMenu, TrayWatcher, find
        result = unittest.main(argv=sys.argv[:1], exit=False).result
    finally:
        desktop.stop()
    sys.exit(0 if result.wasSuccessful() else 1)
