#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The main window comes forward under a window manager that prevents focus stealing: xfwm4 with its settings
daemon and /general/prevent_focus_stealing set, on an X server and session bus of this test's own (the other
tests keep the session's openbox). With another application's window in front of the main window, a later
start of the application and the tray menu's "Open Quillora…" each leave the main window active. xfwm4 refuses the request
an application makes for itself while the user works in another one, so the window would only ask for
attention.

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

QUILLORA = None
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")


class Desktop:
    """Xvfb, a session bus, xfconfd with focus-stealing prevention on, and xfwm4 managing the display."""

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
        # The bus starts xfconfd for the first query; xfwm4 reads the setting when it starts.
        subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/prevent_focus_stealing", "-n", "-t",
                        "bool", "-s", "true"], env=environment, check=True, timeout=30)
        self.processes.append(subprocess.Popen(["xfwm4", "--compositor=off", "--sm-client-disable"],
                                               env=environment, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(timeout=30)
        shutil.rmtree(self.home, ignore_errors=True)


def server_time():
    """The X server's time now, as a launcher puts it into a start-up notification id: the time of a
    property change of our own."""
    connection = display.Display()
    try:
        window = connection.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                                        event_mask=X.PropertyChangeMask)
        window.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"time")
        while True:
            event = connection.next_event()
            if event.type == X.PropertyNotify:
                return event.time
    finally:
        connection.close()


class FocusStealingPreventionTest(unittest.TestCase):
    def setUp(self):
        wait_for("xfwm4 to manage the display", lambda: window_manager_name(os.environ) == "Xfwm4")
        prevention = subprocess.run(["xfconf-query", "-c", "xfwm4", "-p", "/general/prevent_focus_stealing"],
                                    capture_output=True, text=True).stdout.strip()
        self.assertEqual(prevention, "true")
        self.runtime = tempfile.mkdtemp(prefix="quillora-runtime-")
        self.addCleanup(shutil.rmtree, self.runtime, ignore_errors=True)
        os.chmod(self.runtime, 0o700)
        self.processes = []
        self.app = self.start()
        self.window = wait_for("the main window", lambda: visible_window(self.app.pid))
        wait_for("the window to take the focus", lambda: active_window() == self.window)

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def start(self, startup_id=None):
        environment = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        environment.pop("DESKTOP_STARTUP_ID", None)
        if startup_id:
            environment["DESKTOP_STARTUP_ID"] = startup_id
        process = subprocess.Popen([QUILLORA], env=environment, cwd=os.environ["HOME"],
                                   stdout=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def bring_other_window_forward(self):
        """Another application's window in front, which the user clicks into: the last user action is in it."""
        other = subprocess.Popen([os.path.join(SUPPORT, "gtk-text-window"), "--title", "Other window"],
                                 stdout=subprocess.DEVNULL)
        self.processes.append(other)
        window = wait_for("the other window", lambda: visible_window(other.pid, "Other window"))
        # Brought forward as a pager would (xfwm4 may map a new window behind the active one), then clicked.
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=30)
        subprocess.run(["xdotool", "mousemove", "--window", window, "40", "30", "click", "1"], check=True)
        wait_for("the other window to be active", lambda: active_window() == window)
        return window

    def test_a_later_start_brings_the_window_forward(self):
        # A launcher that passes a start-up notification id (its time is the moment of the user's request),
        # and one that passes none.
        for with_startup_id in (True, False):
            with self.subTest(with_startup_id=with_startup_id):
                self.bring_other_window_forward()
                startup_id = f"launcher-1-host-quillora-0_TIME{server_time()}" if with_startup_id else None
                self.assertEqual(self.start(startup_id).wait(timeout=30), 0)
                wait_for("the window to take the focus", lambda: active_window() == self.window)

    def test_open_quillora_brings_the_window_forward(self):
        watcher = TrayWatcher()
        self.addCleanup(watcher.stop)
        menu = TrayMenu(watcher.item_of(self.app.pid))
        self.bring_other_window_forward()
        menu.click(find(menu.layout(), "Open Quillora…")["id"])
        wait_for("the window to take the focus", lambda: active_window() == self.window)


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
