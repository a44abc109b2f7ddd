#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The application's start and end as a user meets them, on the real executable under the test session:
its window (in front of another application's on a first start), one running copy, quitting by Ctrl+Q
and by SIGTERM.
Windows are found and closed with xdotool and wmctrl. The background start of a returning user is in
onboarding_steps.py.

Usage: application.py QUILLORA DESKTOP_ENTRY"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import running, wait_for
from desktop_windows import active_window, start_other_window, visible_window

QUILLORA = None
DESKTOP_ENTRY = None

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

    def start(self):
        process = subprocess.Popen([QUILLORA], env=self.environment(), cwd=self.home, stdout=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def start_other_window(self):
        other, window = start_other_window(self.environment(), self.home)
        self.processes.append(other)
        return window

    def test_first_start_brings_the_window_to_the_front_at_its_size_and_class(self):
        self.start_other_window()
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

    def test_ctrl_q_in_the_window_quits(self):
        process = self.start()
        window = wait_for("the main window", lambda: visible_window(process.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)
        # A real key event through the X server, into the focused window.
        subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
        self.assertEqual(process.wait(timeout=30), 0)
        self.assertEqual(os.listdir(self.runtime), [])

    def test_sigterm_quits_and_gives_up_the_lock(self):
        process = self.start()
        wait_for("the main window", lambda: visible_window(process.pid))
        self.assertTrue(os.path.exists(os.path.join(self.runtime, "quillora.lock")))
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0)
        self.assertEqual(os.listdir(self.runtime), [])
        wait_for("the process to be gone", lambda: not running(process.pid))


if __name__ == "__main__":
    QUILLORA, DESKTOP_ENTRY = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
