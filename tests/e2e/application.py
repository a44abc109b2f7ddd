#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The application's start and end as a user meets them, on the real executable under the test session:
its window, one running copy, quitting by SIGTERM. Windows are found and
closed with xdotool and wmctrl.

Usage: application.py QUILLORA DESKTOP_ENTRY"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import running, wait_for

QUILLORA = None
DESKTOP_ENTRY = None
GTK_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gtk-text-window")


def xdotool(*arguments):
    result = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return result.stdout.split() if result.returncode == 0 else []


def visible_window(pid):
    """The visible top-level window of process `pid` titled "Quillora", if any."""
    windows = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^Quillora$")
    return windows[0] if windows else None


def active_window():
    windows = xdotool("getactivewindow")
    return windows[0] if windows else None


def geometry(window):
    values = dict(
        line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=True
        ).stdout.split()
    )
    return {key: int(value) for key, value in values.items() if key != "SCREEN"}


def xprop(window, name):
    return subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True, check=True).stdout


def desktop_value(key):
    with open(DESKTOP_ENTRY) as entry:
        for line in entry:
            if line.startswith(key + "="):
                return line.strip().split("=", 1)[1]
    return None


class ApplicationTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-home-")
        self.runtime = tempfile.mkdtemp(prefix="quillora-runtime-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.runtime, ignore_errors=True)
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()

    def environment(self):
        environment = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            environment.pop(key, None)
        environment.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        return environment

    def start(self, program=None, *arguments):
        process = subprocess.Popen(
            [program or QUILLORA, *arguments], env=self.environment(), cwd=self.home, stdout=subprocess.DEVNULL
        )
        self.processes.append(process)
        return process

    def start_other_window(self):
        other = self.start(GTK_WINDOW, "--title", "Other window")
        window = wait_for("the other window", lambda: visible_window_named(other.pid, "Other window"))
        wait_for("the other window to be active", lambda: active_window() == window)
        return window

    def test_first_start_brings_the_window_to_the_front_at_its_size_and_class(self):
        process = self.start()
        window = wait_for("the main window", lambda: visible_window(process.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)

        size = geometry(window)
        self.assertEqual((size["WIDTH"], size["HEIGHT"]), (1060, 788))
        screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
        # Centred (the frame's decorations move the client area by a few pixels).
        self.assertLessEqual(abs(size["X"] + 530 - int(screen[0]) // 2), 30)
        self.assertLessEqual(abs(size["Y"] + 394 - int(screen[1]) // 2), 40)
        self.assertIn("program specified minimum size: 520 by 568", xprop(window, "WM_NORMAL_HINTS"))
        # The desktop entry's StartupWMClass names this window.
        self.assertIn(f'"{desktop_value("StartupWMClass")}"', xprop(window, "WM_CLASS"))

    def test_closing_keeps_running_and_a_second_start_shows_the_same_window(self):
        process = self.start()
        window = wait_for("the main window", lambda: visible_window(process.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)
        # As the window's close button does: the window manager asks the window to close.
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)
        wait_for("the window to close", lambda: visible_window(process.pid) is None)
        self.assertIsNone(process.poll())

        self.start_other_window()
        second = self.start()
        self.assertEqual(second.wait(timeout=30), 0)
        window = wait_for("the window again", lambda: visible_window(process.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)
        self.assertIsNone(process.poll())

    def test_sigterm_quits_and_gives_up_the_lock(self):
        process = self.start()
        wait_for("the main window", lambda: visible_window(process.pid))
        self.assertTrue(os.path.exists(os.path.join(self.runtime, "quillora.lock")))
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0)
        self.assertEqual(os.listdir(self.runtime), [])
        wait_for("the process to be gone", lambda: not running(process.pid))


def visible_window_named(pid, title):
    windows = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$")
    return windows[0] if windows else None


if __name__ == "__main__":
    QUILLORA, DESKTOP_ENTRY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
