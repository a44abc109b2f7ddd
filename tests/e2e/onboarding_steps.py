#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The permissions page of a returning user and the language page as a user meets them, through AT-SPI,
over the real Accessibility trust (the desktop's accessibility switch), the shared settings file and the
language catalogue in the user's language.

Usage: onboarding_steps.py STAND_IN"""
import os
import shutil
import signal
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
    running,
    sensitive,
    set_desktop_accessibility,
    showing,
    wait_for,
    widget,
)

STAND_IN = None
CHOSEN = "Select language, For better accuracy., "


class StandInCase(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-steps-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.settings = os.path.join(self.home, ".config", "quillora", "group.app.quillora.shared.ini")

    def start(self, page, **environment):
        env = dict(os.environ)
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
        env.update(environment)
        process = subprocess.Popen([STAND_IN, page], env=env, cwd=self.home)

        def stop():
            if running(process.pid):
                os.kill(process.pid, signal.SIGTERM)
            process.wait()

        self.addCleanup(stop)
        return process.pid

    def stored(self, key):
        """The raw value of `key` in the shared settings file, or None."""
        try:
            with open(self.settings) as settings:
                for line in settings.read().splitlines():
                    name, _, value = line.partition("=")
                    if name == key:
                        return value
        except FileNotFoundError:
            pass
        return None

    def stored_codes(self):
        value = self.stored("selectedLanguageCodes")
        return None if value is None else [code for code in value.split(", ") if not code.startswith("@")]


class ReturningUserPermissionsTest(StandInCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(set_desktop_accessibility, True)
        set_desktop_accessibility(False)

    def test_grant_switches_accessibility_on_and_enables_continue(self):
        pid = self.start("permissions")
        named(pid, Atspi.Role.LABEL, "Restore access")
        row = wait_for("the Accessibility row", lambda: widget(pid, None, lambda text: text == "Accessibility"))
        grant = find(row, Atspi.Role.PUSH_BUTTON, lambda text: text == "Grant")
        self.assertTrue(grant and sensitive(grant))
        proceed = named(pid, Atspi.Role.PUSH_BUTTON, "Continue to dashboard")
        self.assertFalse(sensitive(proceed))
        # The microphone needs no grant on Linux: only one "Grant" button.
        grants = find_all(application(pid), Atspi.Role.PUSH_BUTTON, lambda text: text == "Grant")
        self.assertEqual(len([button for button in grants if showing(button)]), 1)

        do_action(grant, "Press")
        wait_for("desktop accessibility to be on", desktop_accessibility, timeout=5)
        # The page re-reads the permissions every second.
        wait_for('"Continue to dashboard" to be sensitive', lambda: sensitive(proceed), timeout=5)
        self.assertFalse(showing(named(pid, Atspi.Role.PUSH_BUTTON, "Re-check permissions")))


def primary_key(name):
    """A language name compared as German orders it at first sight: case, accents and umlauts aside."""
    decomposed = unicodedata.normalize("NFD", name.casefold().replace("ß", "ss"))
    return "".join(c for c in decomposed if not unicodedata.combining(c))


class LanguageStepTest(StandInCase):
    def card(self, pid, prefix):
        return wait_for(f'the card "{prefix}"',
                        lambda: widget(pid, Atspi.Role.CHECK_BOX, lambda text: (text or "").startswith(prefix)))

    def open_picker(self, pid):
        do_action(self.card(pid, CHOSEN), "Toggle")
        return wait_for("the picker", lambda: widget(pid, Atspi.Role.DIALOG, lambda text: text == "Select language"))

    def language_boxes(self, picker):
        return wait_for("the languages", lambda: find_all(picker, Atspi.Role.CHECK_BOX, lambda text: bool(text)))

    def test_picked_languages_are_stored_in_catalogue_order_and_cleared(self):
        pid = self.start("language")
        named(pid, Atspi.Role.LABEL, "Language detection")
        automatic = self.card(pid, "Detect automatically, ")
        self.assertTrue(checked(automatic))
        self.assertEqual(self.card(pid, CHOSEN).get_name(), CHOSEN + "Choose one or more")

        picker = self.open_picker(pid)
        done = find(picker, Atspi.Role.PUSH_BUTTON, lambda text: text == "Done")
        self.assertFalse(sensitive(done))
        boxes = {box.get_name(): box for box in self.language_boxes(picker)}
        do_action(boxes["French"], "Toggle")
        do_action(boxes["English"], "Toggle")
        wait_for("the count", lambda: find(picker, Atspi.Role.LABEL, lambda text: text == "2 selected"))
        wait_for('"Done" to be sensitive', lambda: sensitive(done))
        do_action(done, "Press")

        wait_for("the chosen card", lambda: widget(pid, Atspi.Role.CHECK_BOX,
                                                   lambda text: text == CHOSEN + "English, French"))
        self.assertTrue(checked(self.card(pid, CHOSEN)))
        self.assertFalse(checked(automatic))
        self.assertEqual(sorted(self.stored_codes()), ["en", "fr"])
        self.assertEqual(self.stored("selectedLocaleIdentifier"), "multi")

        do_action(automatic, "Toggle")
        wait_for("the automatic card to be selected", lambda: checked(automatic))
        self.assertEqual(self.stored_codes(), [])
        self.assertEqual(self.stored("selectedLocaleIdentifier"), "multi")
        self.assertEqual(self.card(pid, CHOSEN).get_name(), CHOSEN + "Choose one or more")

    def test_german_names_in_german_order(self):
        pid = self.start("language", LANG="de_DE.UTF-8")
        picker = self.open_picker(pid)
        names = [box.get_name() for box in self.language_boxes(picker)]
        for name in ("Deutsch", "Englisch", "Französisch", "Spanisch"):
            self.assertIn(name, names)
        self.assertEqual(names, sorted(names, key=primary_key))
        do_action(find(picker, Atspi.Role.PUSH_BUTTON, lambda text: text == "Cancel"), "Press")
        wait_for("the picker to close", lambda: not widget(pid, Atspi.Role.DIALOG, lambda text: True))
        self.assertIsNone(self.stored_codes())


if __name__ == "__main__":
    STAND_IN = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
