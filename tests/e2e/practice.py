#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The practice page and the shortcut recorder of the real application, read through AT-SPI and typed with
xdotool, over the test session's X server, keyring and product server, with the speech stand-ins and the
virtual microphone. One signed-in start serves every case.

Usage: practice.py QUILLORA SPEECH_STAND_INS"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from atspi_helpers import (Atspi, application, checked, do_action, find, find_all, running, sensitive, set_text,
                           showing, text_of, wait_for, widget)
from new_user import fresh_home_environment
from product_session import SERVER, clear_session_token, session_token, sign_in_on_server, store_session_token
from speech_stand_ins import HOLD_KEY, SpeechStandIns

MODIFIERS_MESSAGE = "Include Ctrl, Alt or Super with a key."
TAKEN_MESSAGE = "That shortcut is already in use. Choose another."
RECORDING = "Press shortcut…"
PRACTICE_FIELD = "Your practice space"
SUCCESS = "You did it! Your voice became text. Try again, or finish setup."
CANCELLED = "Ready to try again."
GTK_TEXT_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "gtk-text-window")


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True).stdout


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def window_named(name, pid=None):
    """The visible window titled exactly `name` (of process `pid` when given), waiting for it."""
    owner = ["--pid", str(pid)] if pid else []
    return wait_for(f"the window {name}", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", *owner, "--name", f"^{name}$"], capture_output=True, text=True
    ).stdout.split())[0]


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
        self.window = window_named(name)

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
        self.process.stdout.close()


class GtkTextWindow:
    """Another application's window with a text field, whose text is reported to a file."""

    def __init__(self, folder, title):
        self.report = os.path.join(folder, "other-text")
        self.process = subprocess.Popen([GTK_TEXT_WINDOW, "--title", title, "--report", self.report])
        wait_for("the other window's text", lambda: os.path.exists(self.report))
        self.window = window_named(title, self.process.pid)

    def text(self):
        with open(self.report, encoding="utf-8") as report:
            return report.read()

    def close(self):
        self.process.kill()
        self.process.wait()


class Clipboard:
    """Holds `text` on the clipboard as another application would, until `close`."""

    def __init__(self, text):
        self.process = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.process.stdin.write(text)
        self.process.stdin.close()
        wait_for("the clipboard", lambda: self.text() == text)

    @staticmethod
    def text():
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else None

    def close(self):
        self.process.kill()
        self.process.wait()


class PracticeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="quillora-practice-")
        clear_session_token()
        store_session_token(sign_in_on_server("practice"))
        cls.speech = SpeechStandIns(sys.argv[2], cls.home, onboarding_complete=True)
        cls.addClassCleanup(cls.speech.stop)
        cls.process = subprocess.Popen([sys.argv[1]], env=fresh_home_environment(cls.home), cwd=cls.home,
                                       stdout=subprocess.DEVNULL)
        cls.window = window_named("Quillora", cls.process.pid)

    @classmethod
    def tearDownClass(cls):
        if running(cls.process.pid):
            cls.process.terminate()
            cls.process.wait(timeout=30)
        clear_session_token()
        shutil.rmtree(cls.home, ignore_errors=True)

    def node(self, role, predicate, what, root=None):
        try:
            if root is None:
                return wait_for(what, lambda: widget(self.process.pid, role, predicate, True))
            return wait_for(what, lambda: find(root, role, predicate, True))
        except AssertionError as error:
            raise AssertionError(f"{error}; {self.situation()}") from None

    def situation(self):
        """What the application showed and held when a wait ran out, for the failure's message."""
        app = application(self.process.pid)
        buttons = [] if app is None else [
            node.get_name() for node in find_all(app, Atspi.Role.PUSH_BUTTON, bool) if showing(node)
        ]
        return (f"running: {running(self.process.pid)}, on the accessibility bus: {app is not None}, "
                f"buttons shown: {buttons}, session token stored: {session_token() is not None}")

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

    def open_options(self):
        header = self.button("Dictation option")
        if header.get_description() != "Expanded":
            do_action(header, "Press")
        wait_for("the options to open", lambda: header.get_description() == "Expanded")

    def use_speech_to_text(self):
        self.show_dashboard()
        self.open_options()
        tile = self.node(None, lambda text: text == "Speech to text", "the Speech to text tile")
        screen_aware = self.node(None, lambda text: text == "Screen aware", "the Screen aware tile")
        # As a screen reader chooses it.
        do_action(tile, "Toggle")
        wait_for("Speech to text", lambda: checked(tile) and not checked(screen_aware))

    def show_practice(self):
        self.press("Open setup again")
        self.press("Continue")
        return self.node(Atspi.Role.TEXT, lambda text: text == PRACTICE_FIELD, "the practice field")

    def test_practice_dictation_lands_at_the_caret_and_a_window_switch_cancels_it(self):
        self.use_speech_to_text()
        field = self.show_practice()
        status = self.node(None, lambda text: text == "Practice status", "the practice status")
        other = GtkTextWindow(self.home, "Elsewhere")
        self.addCleanup(other.close)
        clipboard = Clipboard("copied before practising")
        self.addCleanup(clipboard.close)

        # Another application coming to the front while the key is held ends the dictation: what the
        # service still answers goes nowhere.
        activate(self.window)
        clear = self.button("Clear and try again")
        xdotool("keydown", HOLD_KEY)
        try:
            self.speech.wait_for_audio()
            self.speech.recognise("Never delivered")
            activate(other.window)
            wait_for(f'"{CANCELLED}"', lambda: status.get_description() == CANCELLED)
        finally:
            xdotool("keyup", HOLD_KEY)
        self.speech.finish("Never delivered.")
        wait_for("the dictation to end", lambda: sensitive(clear))
        self.assertEqual(status.get_description(), CANCELLED)
        self.assertEqual(text_of(field), "")

        # Back in the application the next dictation replaces the selection, and goes nowhere else.
        activate(self.window)
        set_text(field, "Dear Tovi, see you soon.")
        text = field.get_text_iface()
        text.set_selection(0, len("Dear Tovi, "), len("Dear Tovi, see you soon"))
        self.speech.dictate("I'll be there tomorrow")
        wait_for("the dictated text", lambda: text_of(field) == "Dear Tovi, I'll be there tomorrow.")
        wait_for(f'"{SUCCESS}"', lambda: status.get_description() == SUCCESS)
        self.assertEqual(text.get_caret_offset(), len("Dear Tovi, I'll be there tomorrow"))
        self.assertEqual(other.text(), "")
        self.assertEqual(Clipboard.text(), "copied before practising")

    def test_recorded_shortcut_is_armed_in_other_windows_and_refusals_keep_recording(self):
        self.show_dashboard()
        self.open_options()
        hold_row = self.shortcut_row("Hold-to-talk key")
        switch_row = self.shortcut_row("Switch modes")
        self.keycaps(switch_row, "Ctrl+Alt+X")
        screen_aware = self.node(None, lambda text: text == "Screen aware", "the Screen aware tile")
        mode = checked(screen_aware)

        # Shift does not count as a modifier, Control alone records nothing, Control+Option+Y is stored.
        self.start_recording(switch_row)
        xdotool("key", "shift+x")
        self.message(switch_row, MODIFIERS_MESSAGE)
        xdotool("key", "Control_L")
        xdotool("key", "ctrl+alt+y")
        self.keycaps(switch_row, "Ctrl+Alt+Y")
        self.button("Change", switch_row)
        self.assertFalse(self.shown(MODIFIERS_MESSAGE))
        self.assertIn('"keyCode":16,"modifierFlagsRaw":786432', self.stored("macModeSwitchHotkeyConfig"))

        # The hold-to-talk key cannot take the mode switch's shortcut; Escape leaves it as it was.
        self.start_recording(hold_row)
        xdotool("key", "ctrl+alt+y")
        self.message(hold_row, TAKEN_MESSAGE)
        xdotool("key", "Escape")
        self.button("Change", hold_row)
        self.keycaps(hold_row, "Right Ctrl")
        self.assertFalse(self.shown(TAKEN_MESSAGE))

        # Armed again after recording: in another application the new shortcut flips the mode and never
        # reaches it, while the old one is that application's again.
        other = XevWindow("QuilloraOther")
        self.addCleanup(other.close)
        activate(other.window)
        xdotool("key", "ctrl+alt+y")
        wait_for("the other mode", lambda: checked(screen_aware) != mode)
        xdotool("key", "ctrl+alt+x")
        wait_for("the old shortcut to reach the other window", lambda: other.pressed("x"))
        xdotool("key", "ctrl+alt+y")
        wait_for("the first mode again", lambda: checked(screen_aware) == mode)
        self.assertFalse(other.pressed("y"))

    def test_the_paste_passes_a_mode_switch_on_ctrl_v(self):
        self.use_speech_to_text()
        switch_row = self.shortcut_row("Switch modes")
        screen_aware = self.node(None, lambda text: text == "Screen aware", "the Screen aware tile")
        self.start_recording(switch_row)
        xdotool("key", "ctrl+v")
        self.keycaps(switch_row, "Ctrl+V")
        self.button("Change", switch_row)

        # The dictation's own Ctrl+V reaches the other application and switches nothing: once the clipboard
        # has come back, its keys have long been handled.
        other = GtkTextWindow(self.home, "Elsewhere")
        self.addCleanup(other.close)
        clipboard = Clipboard("copied before dictating")
        self.addCleanup(clipboard.close)
        activate(other.window)
        self.speech.dictate("Pasted elsewhere")
        wait_for("the pasted text", lambda: other.text() == "Pasted elsewhere")
        wait_for("the clipboard to come back", lambda: Clipboard.text() == "copied before dictating")
        self.assertFalse(checked(screen_aware))

        # The user's own Ctrl+V still switches the mode, and pastes nothing.
        xdotool("key", "ctrl+v")
        wait_for("the other mode", lambda: checked(screen_aware))
        self.assertEqual(other.text(), "Pasted elsewhere")


if __name__ == "__main__":
    if not SERVER:
        print("skipped: needs the test session's product server")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
