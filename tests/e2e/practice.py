#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The practice page and the shortcut recorder of the real application, read through AT-SPI and typed with
xdotool, over the test session's X server, keyring and product server. One signed-in start serves every case.

Usage: practice.py QUILLORA"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from atspi_helpers import Atspi, checked, do_action, find, running, sensitive, wait_for, widget
from new_user import fresh_home_environment
from product_session import SERVER, clear_session_token, sign_in_on_server, store_session_token

MODIFIERS_MESSAGE = "Include Command, Control, or Option with a key."
TAKEN_MESSAGE = "That shortcut is already in use. Choose another."
RECORDING = "Press shortcut…"
PRACTICE_FIELD = "Your practice space"


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True).stdout


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def activate(window):
    """Gives `window` the focus, as a click on it would."""
    wait_for(f"window {window} to take the focus",
             lambda: subprocess.run(["xdotool", "windowactivate", window], capture_output=True).returncode == 0
             and active_window() == window)


class XevWindow:
    """Another application's window that reports the keys it receives (xev)."""

    def __init__(self, name):
        self.name = name
        self.process = subprocess.Popen(["xev", "-name", name, "-event", "keyboard"], stdout=subprocess.PIPE,
                                        text=True)
        self.lines = []
        threading.Thread(target=self.read, daemon=True).start()
        self.window = wait_for(f"the window {name}", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], capture_output=True, text=True
        ).stdout.split())[0]

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def pressed(self, keysym):
        """Whether a key press of `keysym` (as xev names it: "x", "Escape") arrived."""
        lines = list(self.lines)
        return any(line.startswith("KeyPress event") and any(f", {keysym})" in later for later in lines[i + 1:i + 4])
                   for i, line in enumerate(lines))

    def close(self):
        self.process.kill()
        self.process.wait()


class PracticeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="quillora-practice-")
        folder = os.path.join(cls.home, ".config", "quillora")
        os.makedirs(folder)
        with open(os.path.join(folder, "group.app.quillora.shared.ini"), "w") as suite:
            suite.write(f"[General]\nquilloraBackendBaseURL={SERVER}\nmacOnboardingComplete=true\n"
                        "quilloraEnabled=true\n")
        clear_session_token()
        store_session_token(sign_in_on_server("practice"))
        # A modifier that an earlier client re-pressed on the XTEST keyboard stays down there after the real
        # keyboard let it go, and would swallow our next press of it.
        xdotool("keyup", "Alt_L", "Control_L", "Control_R", "Shift_L")
        cls.process = subprocess.Popen([sys.argv[1]], env=fresh_home_environment(cls.home), cwd=cls.home,
                                       stdout=subprocess.DEVNULL)
        cls.window = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(cls.process.pid), "--name", "^Quillora$"],
            capture_output=True, text=True).stdout.split())[0]

    @classmethod
    def tearDownClass(cls):
        if running(cls.process.pid):
            cls.process.terminate()
            cls.process.wait(timeout=30)
        clear_session_token()
        shutil.rmtree(cls.home, ignore_errors=True)

    def node(self, role, predicate, what, root=None):
        if root is None:
            return wait_for(what, lambda: widget(self.process.pid, role, predicate, True))
        return wait_for(what, lambda: find(root, role, predicate, True))

    def button(self, name, root=None):
        return self.node(Atspi.Role.PUSH_BUTTON, lambda text: text == name, f'the button "{name}"', root)

    def press(self, name, root=None):
        button = self.button(name, root)
        wait_for(f'"{name}" to be enabled', lambda: sensitive(button))
        do_action(button, "Press")

    def shown(self, name):
        return widget(self.process.pid, None, lambda text: text == name, True)

    def show_dashboard(self):
        if self.shown("Go to dashboard"):
            self.press("Go to dashboard")
        self.node(None, lambda text: text == "Dictation option", "the dictation settings")

    def stored(self, key):
        with open(os.path.join(self.home, ".config", "quillora", "group.app.quillora.shared.ini")) as suite:
            # QSettings escapes the quotes of the stored JSON.
            return next((line for line in suite if line.startswith(key + "=")), "").replace("\\", "")

    def shortcut_row(self, title):
        """The settings row titled `title`: the parent of its title."""
        label = self.node(Atspi.Role.LABEL, lambda text: text == title, f'the row "{title}"')
        return label.get_parent()

    def keycaps(self, row, text):
        return self.node(None, lambda name: name == text, f'the keycaps "{text}"', row)

    def message(self, row, text):
        self.node(Atspi.Role.LABEL, lambda name: name == text, f'the message "{text}"', row)

    def start_recording(self, row):
        activate(self.window)
        self.press("Change", row)
        self.button(RECORDING, row)

    def test_recorded_shortcut_is_armed_in_other_windows_and_refusals_keep_recording(self):
        self.show_dashboard()
        header = self.button("Dictation option")
        if header.get_description() != "Expanded":
            do_action(header, "Press")
        wait_for("the options to open", lambda: header.get_description() == "Expanded")
        hold_row = self.shortcut_row("Hold-to-talk key")
        switch_row = self.shortcut_row("Switch modes")
        self.keycaps(switch_row, "⌃ Control + ⌥ Option + X")
        screen_aware = self.node(None, lambda text: text == "Screen aware", "the Screen aware tile")
        self.assertTrue(checked(screen_aware))

        # Shift does not count as a modifier, Control alone records nothing, Control+Option+Y is taken.
        self.start_recording(switch_row)
        xdotool("key", "shift+x")
        self.message(switch_row, MODIFIERS_MESSAGE)
        xdotool("key", "Control_L")
        xdotool("key", "ctrl+alt+y")
        self.keycaps(switch_row, "⌃ Control + ⌥ Option + Y")
        self.button("Change", switch_row)
        self.assertFalse(self.shown(MODIFIERS_MESSAGE))
        self.assertIn('"keyCode":16,"modifierFlagsRaw":786432', self.stored("macModeSwitchHotkeyConfig"))

        # The hold-to-talk key cannot take the mode switch's shortcut; Escape leaves it as it was.
        self.start_recording(hold_row)
        xdotool("key", "ctrl+alt+y")
        self.message(hold_row, TAKEN_MESSAGE)
        xdotool("key", "Escape")
        self.button("Change", hold_row)
        self.keycaps(hold_row, "🌐 Globe / fn key")
        self.assertFalse(self.shown(TAKEN_MESSAGE))

        # Armed again after recording: in another application the new shortcut flips the mode and never
        # reaches it, while the old one is that application's again.
        other = XevWindow("QuilloraOther")
        self.addCleanup(other.close)
        activate(other.window)
        xdotool("key", "ctrl+alt+y")
        wait_for("Speech to text", lambda: not checked(screen_aware))
        xdotool("key", "ctrl+alt+x")
        wait_for("the old shortcut to reach the other window", lambda: other.pressed("x"))
        xdotool("key", "ctrl+alt+y")
        wait_for("Screen aware again", lambda: checked(screen_aware))
        self.assertFalse(other.pressed("y"))


if __name__ == "__main__":
    if not SERVER:
        print("skipped: needs the test session's product server")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
