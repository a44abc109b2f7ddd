# SPDX-License-Identifier: MIT
"""The top-level windows of the test session's X server as the window manager sees them, read with xdotool:
which window is shown for a process, which one holds the focus, and another application's window to hold it."""
import os
import subprocess

from atspi_helpers import wait_for

GTK_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gtk-text-window")


def xdotool(*arguments):
    result = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return result.stdout.split() if result.returncode == 0 else []


def visible_window(pid, title="Quillora"):
    """The visible top-level window of process `pid` titled `title`, if any."""
    # xdotool's search matches any one of the conditions unless told otherwise.
    windows = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$")
    return windows[0] if windows else None


def active_window():
    windows = xdotool("getactivewindow")
    return windows[0] if windows else None


def start_other_window(environment, cwd):
    """Another application's window, shown and holding the focus; returns its process and window."""
    process = subprocess.Popen([GTK_WINDOW, "--title", "Other window"], env=environment, cwd=cwd,
                               stdout=subprocess.DEVNULL)
    try:
        window = wait_for("the other window", lambda: visible_window(process.pid, "Other window"))
        wait_for("the other window to be active", lambda: active_window() == window)
    except AssertionError:
        process.kill()
        process.wait()
        raise
    return process, window
