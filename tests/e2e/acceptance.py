#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The product as a new user meets it, through AT-SPI, xdotool and wmctrl only: a fresh home, the window in
front on the sign-in step, sign-in by a mailed code, the permissions (desktop accessibility switched on by
"Grant"), a language, a first dictation into the practice field, the dashboard with the autostart entry
written once, dictations into a GTK window (as spoken, then rewritten in the screen-aware mode with the
window's text), the dashboard's figures and latest dictation, the window closed and brought back by a second
start, Quit from the tray. Runs under the test session: X11, keyring, accessibility bus, the product server,
the virtual microphone, the speech stand-ins and a stand-in of the panel's tray.

The application is installed (`cmake --install`) under /opt first: launch at login registers only an
installed copy.

Usage: acceptance.py BUILD_DIR SPEECH_STAND_INS"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import (Atspi, checked, do_action, sensitive, set_desktop_accessibility, set_text, text_of,
                           wait_for, widget)
from desktop import TextWindow, clipboard, own_clipboard
from desktop_windows import active_window, visible_window
from new_user import SEND, TERMS, VERIFY, fresh_home_environment, mailed_code
from product_session import clear_session_token
from speech_stand_ins import SENTENCE, SpeechStandIns, delimited
from tray_road import TrayMenu, TrayWatcher, find


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class AcceptanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="quillora-acceptance-", dir="/opt")
        run("cmake", "--install", sys.argv[1], "--prefix", cls.prefix, "--component", "application")
        cls.quillora = os.path.join(cls.prefix, "bin", "quillora")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-acceptance-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        clear_session_token()
        self.addCleanup(clear_session_token)
        self.addCleanup(set_desktop_accessibility, True)
        self.tray = TrayWatcher()
        self.addCleanup(self.tray.stop)
        self.processes = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()

    def start_quillora(self):
        process = subprocess.Popen([self.quillora], env=fresh_home_environment(self.home), cwd=self.home)
        self.processes.append(process)
        return process

    def configure(self):
        self.speech = SpeechStandIns(sys.argv[2], self.home)
        self.addCleanup(self.speech.stop)

    def node(self, role, name, predicate=None, accept=lambda node: True):
        return wait_for(f'"{name}"', lambda: widget(
            self.app.pid, role, predicate or (lambda text: text == name), True, accept))

    def press(self, name):
        button = self.node(Atspi.Role.PUSH_BUTTON, name)
        wait_for(f'"{name}" to be enabled', lambda: sensitive(button))
        do_action(button, "Press")

    def sign_in(self):
        address = f"acceptance-{os.getpid()}@example.com"
        terms = self.node(Atspi.Role.CHECK_BOX, TERMS)
        do_action(terms, "Toggle")
        wait_for("the terms to be ticked", lambda: checked(terms))
        set_text(self.node(Atspi.Role.TEXT, "Email"), address)
        self.press(SEND)
        set_text(self.node(Atspi.Role.TEXT, "6-digit code"), mailed_code(address))
        self.press(VERIFY)

    def choose_a_language(self, name):
        card = self.node(Atspi.Role.CHECK_BOX, None, lambda text: (text or "").startswith("Select language, "))
        do_action(card, "Toggle")
        box = self.node(Atspi.Role.CHECK_BOX, name)
        do_action(box, "Toggle")
        wait_for(f"{name} to be ticked", lambda: checked(box))
        self.press("Done")
        wait_for("the chosen card", lambda: checked(card) and name in card.get_name())

    def practise(self):
        # The first instruction names the key a PC keyboard has.
        self.node(Atspi.Role.LABEL, "Press and hold Right Ctrl")
        self.node(Atspi.Role.LABEL, "Use the Right Ctrl key on your keyboard.")
        field = self.node(Atspi.Role.TEXT, "Your practice space")
        # A new user dictates in the screen-aware mode: the model's answer is what lands.
        self.speech.model_reply("Quillora turns speech into text.")
        self.speech.dictate("Quillora turns speech into text")
        wait_for("the practice field's text", lambda: text_of(field) == "Quillora turns speech into text.")

    def figure(self, label):
        """The figure of the activity cell called `label`."""
        cell = self.node(None, label, lambda text: True, lambda node: node.get_description() == label)
        return cell.get_name()

    def mode_switch(self, screen_aware):
        # The mode's tiles sit in the folded options: not on screen, still read.
        tile = wait_for('"Screen aware"', lambda: widget(self.app.pid, None, lambda text: text == "Screen aware"))
        run("xdotool", "key", "ctrl+alt+x")
        wait_for("the screen-aware mode" if screen_aware else "the speech-to-text mode",
                 lambda: checked(tile) == screen_aware)

    def dictate_into_another_window(self):
        window = TextWindow("Letter to Sam", "Dear Sam, ")
        self.addCleanup(window.close)
        own_clipboard("kept on the clipboard")
        # The practice counts no words.
        self.assertEqual(self.figure("Words Quillorad"), "0")
        window.focus()

        self.mode_switch(screen_aware=False)
        self.speech.dictate(SENTENCE)
        wait_for("the spoken text in the field", lambda: window.text() == "Dear Sam, " + SENTENCE)
        wait_for("the clipboard's earlier content", lambda: clipboard() == "kept on the clipboard")
        self.assertEqual(len(self.speech.model_requests()), 1, "only the practice was rewritten")

        self.mode_switch(screen_aware=True)
        self.speech.model_reply("**See you** at noon.")
        self.speech.dictate("see you at noon")
        rewritten = "See you at noon."
        wait_for("the rewritten text in the field", lambda: window.text().endswith(rewritten))
        self.assertEqual(window.text(), "Dear Sam, " + SENTENCE + rewritten)
        wait_for("the clipboard's earlier content", lambda: clipboard() == "kept on the clipboard")
        request = self.speech.model_requests()[-1]
        self.assertEqual(delimited(request, "dictation"), "see you at noon")
        self.assertIn("Dear Sam, " + SENTENCE, delimited(request, "screen"))

        wait_for("the nine words to be counted", lambda: self.figure("Words Quillorad") == "9")
        return rewritten

    def copy_latest_dictation(self, latest):
        self.node(Atspi.Role.LABEL, latest)
        self.press("Copy latest dictation")
        self.node(Atspi.Role.PUSH_BUTTON, "Copied")
        self.assertEqual(clipboard(), latest)

    def autostart_entries(self):
        return glob.glob(os.path.join(self.home, ".config", "autostart", "*.desktop"))

    def reopen_and_quit_from_the_tray(self, latest):
        run("wmctrl", "-i", "-c", visible_window(self.app.pid))
        wait_for("the window to close", lambda: visible_window(self.app.pid) is None)
        self.assertIsNone(self.app.poll())
        again = self.start_quillora()
        self.assertEqual(again.wait(timeout=30), 0)
        wait_for("the same process's window", lambda: visible_window(self.app.pid))
        self.node(Atspi.Role.LABEL, latest)

        menu = TrayMenu(self.tray.item_of(self.app.pid))
        find(menu.layout(), "Hold Right Ctrl to dictate")
        menu.click(find(menu.layout(), "Quit Quillora")["id"])
        self.assertEqual(self.app.wait(timeout=30), 0)

    def test_a_new_user_from_sign_in_to_quit(self):
        set_desktop_accessibility(False)
        self.configure()
        self.app = self.start_quillora()
        window = wait_for("the window", lambda: visible_window(self.app.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)

        self.sign_in()
        # The microphone needs no grant on Linux; desktop accessibility is off.
        self.press("Grant")
        self.press("Continue")
        self.choose_a_language("German")
        self.press("Continue")
        self.practise()
        self.assertEqual(self.autostart_entries(), [])
        self.press("Go to dashboard")
        entries = wait_for("the autostart entry", self.autostart_entries)
        self.assertEqual(len(entries), 1)
        with open(entries[0]) as entry:
            self.assertIn(f"Exec={self.quillora}\n", entry.read())
        latest = self.dictate_into_another_window()
        self.copy_latest_dictation(latest)
        self.reopen_and_quit_from_the_tray(latest)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
