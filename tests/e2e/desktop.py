# SPDX-License-Identifier: MIT
"""Other applications of the test desktop for end-to-end tests of the real executable: the GTK 3 text field
of tests/support to dictate into, and the clipboard as xclip sees it."""
import os
import subprocess
import tempfile

from atspi_helpers import wait_for
from desktop_windows import GTK_WINDOW, active_window, visible_window, xdotool


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], capture_output=True)
    return result.stdout.decode() if result.returncode == 0 else None


def own_clipboard(text):
    """Puts `text` on the clipboard from another client: xclip, which serves it from a background child until
    another client takes the clipboard (its output goes nowhere, so that it holds no pipe of the test open)."""
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"], input=text.encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wait_for("the clipboard to offer the text", lambda: clipboard() == text)


class TextWindow:
    """A GTK 3 window titled `title` with one text field holding `text`, until `close`."""

    def __init__(self, title, text=""):
        self._folder = tempfile.TemporaryDirectory(prefix="quillora-text-window-")
        self._report = os.path.join(self._folder.name, "text")
        self._title = title
        self._process = subprocess.Popen([GTK_WINDOW, "--title", title, "--text", text, "--report", self._report])
        wait_for(f'the window "{title}"', lambda: os.path.exists(self._report))

    def close(self):
        self._process.kill()
        self._process.wait()
        self._folder.cleanup()

    def text(self):
        with open(self._report, encoding="utf-8") as report:
            return report.read()

    def focus(self):
        """Brings the window to the front with the keyboard focus in its field."""
        window = wait_for(f'"{self._title}" on screen', lambda: visible_window(self._process.pid, self._title))

        def active():
            if active_window() == window:
                return True
            xdotool("windowactivate", window)
            return False

        wait_for(f'"{self._title}" in front', active)
