#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A returning user's permissions page and the language page of the real application, read and pressed
through AT-SPI: the application started at login while another window is in front (its window shows without
taking the focus), access restored by "Grant" (the desktop's accessibility switch), the dashboard, then setup
again on the language page with the catalogue in German. Runs under the test session: X11 with a window
manager, the keyring, the accessibility bus and the product server.

Usage: onboarding_steps.py QUILLORA"""
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import unittest

from atspi_helpers import (
    Atspi,
    application,
    checked,
    desktop_accessibility,
    do_action,
    find,
    find_all,
    named,
    sensitive,
    set_desktop_accessibility,
    showing,
    wait_for,
    widget,
)
from desktop_windows import active_window, start_other_window, visible_window
from new_user import fresh_home_environment
from product_session import SERVER, clear_session_token, sign_in_on_server, store_session_token

QUILLORA = None
CHOSEN = "Select language, For better accuracy., "
AUTOMATIC = "Detect automatically, "


def primary_key(name):
    """A language name compared as German orders it at first sight: case, accents and umlauts aside."""
    decomposed = unicodedata.normalize("NFD", name.casefold().replace("ß", "ss"))
    return "".join(c for c in decomposed if not unicodedata.combining(c))


class ReturningUserTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-steps-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.settings = os.path.join(self.home, ".config", "quillora", "group.app.quillora.shared.ini")
        clear_session_token()
        self.addCleanup(clear_session_token)
        self.addCleanup(set_desktop_accessibility, True)
        self.processes = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=30)

    def environment(self):
        environment = fresh_home_environment(self.home)
        for key in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            environment.pop(key, None)
        environment["LANG"] = "de_DE.UTF-8"
        return environment

    def seed_returning_user(self):
        os.makedirs(os.path.dirname(self.settings))
        with open(self.settings, "w") as suite:
            suite.write(f"[General]\nquilloraBackendBaseURL={SERVER}\nmacOnboardingComplete=true\n")
        store_session_token(sign_in_on_server("steps"))

    def stored(self, key):
        """The raw value of `key` in the shared settings file, or None."""
        with open(self.settings) as settings:
            for line in settings.read().splitlines():
                name, _, value = line.partition("=")
                if name == key:
                    return value
        return None

    def stored_codes(self):
        value = self.stored("selectedLanguageCodes")
        return None if value is None else sorted(code for code in value.split(", ") if not code.startswith("@"))

    def button(self, name):
        return named(self.pid, Atspi.Role.PUSH_BUTTON, name)

    def card(self, prefix):
        return wait_for(f'the card "{prefix}"', lambda: widget(
            self.pid, Atspi.Role.CHECK_BOX, lambda text: (text or "").startswith(prefix), True))

    def test_a_returning_user_started_at_login_restores_access_and_sets_up_languages_again(self):
        self.seed_returning_user()
        set_desktop_accessibility(False)
        other, other_window = start_other_window(self.environment(), self.home)
        self.processes.append(other)
        app = subprocess.Popen([QUILLORA], env=self.environment(), cwd=self.home, stdout=subprocess.DEVNULL)
        self.processes.append(app)
        self.pid = app.pid

        # As at login: the window is shown behind the window in front.
        window = wait_for("the main window", lambda: visible_window(self.pid))
        named(self.pid, Atspi.Role.LABEL, "Restore access")
        self.assertEqual(active_window(), other_window)
        # A later start brings it to the front all the same.
        again = subprocess.run([QUILLORA], env=self.environment(), cwd=self.home, stdout=subprocess.DEVNULL, timeout=30)
        self.assertEqual(again.returncode, 0)
        wait_for("the window to take the focus", lambda: active_window() == window)

        self.restore_access()
        self.choose_languages_in_german()

    def restore_access(self):
        row = wait_for("the Accessibility row", lambda: widget(self.pid, None, lambda text: text == "Accessibility"))
        grant = find(row, Atspi.Role.PUSH_BUTTON, lambda text: text == "Grant")
        self.assertTrue(grant and sensitive(grant))
        # The microphone needs no grant on Linux: only one "Grant" button.
        grants = find_all(application(self.pid), Atspi.Role.PUSH_BUTTON, lambda text: text == "Grant")
        self.assertEqual(len([button for button in grants if showing(button)]), 1)
        proceed = self.button("Continue to dashboard")
        self.assertFalse(sensitive(proceed))

        do_action(grant, "Press")
        wait_for("desktop accessibility to be on", desktop_accessibility)
        # The page re-reads the permissions by itself (every second), without "Re-check permissions".
        wait_for('"Continue to dashboard" to be sensitive', lambda: sensitive(proceed))
        self.assertFalse(showing(self.button("Re-check permissions")))
        do_action(proceed, "Press")
        named(self.pid, Atspi.Role.LABEL, "Ready to dictate")

    def choose_languages_in_german(self):
        do_action(self.button("Open setup again"), "Press")
        named(self.pid, Atspi.Role.LABEL, "Language detection")
        automatic = self.card(AUTOMATIC)
        chosen = self.card(CHOSEN)
        self.assertTrue(checked(automatic))
        self.assertEqual(chosen.get_name(), CHOSEN + "Choose one or more")

        do_action(chosen, "Toggle")
        picker = named(self.pid, Atspi.Role.DIALOG, "Select language")
        done = find(picker, Atspi.Role.PUSH_BUTTON, lambda text: text == "Done")
        self.assertFalse(sensitive(done))
        boxes = wait_for("the languages", lambda: find_all(picker, Atspi.Role.CHECK_BOX, lambda text: bool(text)))
        names = [box.get_name() for box in boxes]
        for name in ("Deutsch", "Englisch", "Französisch", "Spanisch"):
            self.assertIn(name, names)
        self.assertEqual(names, sorted(names, key=primary_key))

        # Ticked out of order; the card names them in the catalogue's order.
        by_name = dict(zip(names, boxes))
        do_action(by_name["Französisch"], "Toggle")
        do_action(by_name["Englisch"], "Toggle")
        wait_for("the count", lambda: find(picker, Atspi.Role.LABEL, lambda text: text == "2 selected"))
        wait_for('"Done" to be sensitive', lambda: sensitive(done))
        do_action(done, "Press")

        wait_for("the chosen card", lambda: chosen.get_name() == CHOSEN + "Englisch, Französisch")
        self.assertTrue(checked(chosen))
        self.assertFalse(checked(automatic))
        self.assertEqual(self.stored_codes(), ["en", "fr"])
        self.assertEqual(self.stored("selectedLocaleIdentifier"), "multi")

        do_action(automatic, "Toggle")
        wait_for("the automatic card to be selected", lambda: checked(automatic))
        self.assertEqual(self.stored_codes(), [])
        self.assertEqual(self.stored("selectedLocaleIdentifier"), "multi")
        self.assertEqual(chosen.get_name(), CHOSEN + "Choose one or more")


if __name__ == "__main__":
    QUILLORA = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
