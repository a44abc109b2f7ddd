#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The main window as a user meets it, read and driven through AT-SPI: the sign-in step in a fresh home, the
dashboard of a signed-in user, its figures by window width, sign-out and "Open setup again".

Usage: dashboard.py QUILLORA. Runs under the test session (keyring, product server, accessibility bus)."""
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import Atspi, application, do_action, find, running, wait_for, widget
from product_session import (
    SERVER,
    answer_unlock_dialog,
    clear_session_token,
    keyring_locked,
    lock_keyring,
    session_status,
    session_token,
    sign_in_on_server,
    store_session_token,
    unlock_dialog,
    unlock_keyring,
)

SIGN_IN_STEP = "Continue with Google"
DASHBOARD = "Ready to dictate"


def extents(node):
    box = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


class DashboardTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-dashboard-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.runtime = tempfile.mkdtemp(prefix="quillora-runtime-")
        os.chmod(self.runtime, 0o700)
        self.addCleanup(shutil.rmtree, self.runtime, True)
        clear_session_token()
        self.process = None

    def tearDown(self):
        self.stop()

    def stop(self):
        """Quits the application, which dismisses an unlock dialog it left open, and leaves the keyring unlocked
        without a session token."""
        if self.process and running(self.process.pid):
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=30)
        if keyring_locked():
            unlock_keyring()
        clear_session_token()

    def seed(self, onboarding_complete, total=None, monthly=None):
        folder = os.path.join(self.home, ".config", "quillora")
        os.makedirs(folder, exist_ok=True)
        lines = ["[General]", f"quilloraBackendBaseURL={SERVER}"]
        if onboarding_complete:
            lines.append("macOnboardingComplete=true")
        if total is not None:
            lines.append(f"totalWordsQuillorad={total}")
        if monthly is not None:
            lines.append(f"monthlyWordsQuillorad={monthly}")
            lines.append("monthlyWordsPeriodID=" + datetime.date.today().strftime("%Y-%m"))
        with open(os.path.join(folder, "group.app.quillora.shared.ini"), "w") as suite:
            suite.write("\n".join(lines) + "\n")

    def signed_in(self):
        token = sign_in_on_server("dashboard")
        store_session_token(token)
        return token

    def start(self):
        environment = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            environment.pop(key, None)
        environment.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([sys.argv[1]], env=environment, cwd=self.home, stdout=subprocess.DEVNULL)

    def label(self, text):
        return wait_for(f'the text "{text}"', lambda: widget(self.process.pid, Atspi.Role.LABEL, lambda n: n == text))

    def button(self, text):
        return wait_for(
            f'the button "{text}"', lambda: widget(self.process.pid, Atspi.Role.PUSH_BUTTON, lambda n: n == text)
        )

    def show_sign_in_step(self):
        return self.button(SIGN_IN_STEP)

    def shows(self, text):
        return widget(self.process.pid, None, lambda name: name == text)

    def main_window(self):
        """The main window, once it shows on the accessibility bus."""
        return wait_for(
            "the main window on the accessibility bus",
            lambda: widget(self.process.pid, None, lambda name: True, visible_only=True,
                           accept=lambda node: node.get_role() != Atspi.Role.APPLICATION),
        )

    def resize_window(self, width):
        windows = wait_for(
            "the main window",
            lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "Quillora"],
                capture_output=True,
                text=True,
            ).stdout.split(),
        )
        subprocess.run(["xdotool", "windowsize", windows[0], str(width), "900"], check=True)

    def test_a_fresh_home_shows_the_sign_in_step(self):
        self.seed(onboarding_complete=False)
        self.start()
        self.show_sign_in_step()
        self.assertFalse(widget(self.process.pid, Atspi.Role.LABEL, lambda n: n == DASHBOARD))

    def test_a_start_with_the_keyring_locked_shows_the_page_once_unlocked(self):
        # A desktop that logs in automatically leaves the login keyring locked until something asks for it.
        cases = (("a new user", False, SIGN_IN_STEP), ("a signed-in user", True, DASHBOARD))
        for who, signed_in, page in cases:
            with self.subTest(who):
                self.seed(onboarding_complete=signed_in)
                if signed_in:
                    self.signed_in()
                lock_keyring()
                self.start()
                unlock_dialog()
                # Until the keyring answers no page is chosen, so a signed-in user never meets the sign-in step.
                # Looked for in the window once it is on the accessibility bus: before, no page could be found.
                self.main_window()
                self.assertFalse(self.shows(SIGN_IN_STEP) or self.shows(DASHBOARD))
                answer_unlock_dialog()
                wait_for(f'"{page}" after the unlock', lambda page=page: self.shows(page), timeout=10)
            self.stop()

    def test_the_dashboard_of_a_signed_in_user_and_its_figures_by_width(self):
        self.seed(onboarding_complete=True, total=1234567, monthly=3467)
        self.signed_in()
        self.start()
        self.label(DASHBOARD)

        self.resize_window(820)
        wait_for("four figures in one row", lambda: self.rows_of_figures() == 1)
        self.resize_window(700)
        wait_for("two rows of figures", lambda: self.rows_of_figures() == 2)

    def rows_of_figures(self):
        app = application(self.process.pid)
        cells = [find(app, None, lambda name, text=text: name == text) for text in ("1 hr", "356 hr 7 min", "1,234,567", "3,467")]
        if not all(cells):
            return None
        return len({extents(cell)[1] for cell in cells})

    def test_sign_out_returns_to_sign_in_and_ends_the_session(self):
        self.seed(onboarding_complete=True)
        token = self.signed_in()
        self.start()
        self.label(DASHBOARD)
        do_action(self.button("Sign out"), "Press")
        self.show_sign_in_step()
        wait_for("the token to leave the keyring", lambda: session_token() is None)
        wait_for("the server to refuse the old token", lambda: session_status(token) == 401)

    def test_open_setup_again_returns_to_onboarding(self):
        self.seed(onboarding_complete=True)
        self.signed_in()
        self.start()
        self.label(DASHBOARD)
        do_action(self.button("Open setup again"), "Press")
        wait_for(
            "onboarding",
            lambda: not widget(self.process.pid, Atspi.Role.LABEL, lambda n: n == DASHBOARD)
            and widget(self.process.pid, Atspi.Role.PUSH_BUTTON, lambda n: n in ("Continue", "Back")),
        )


if __name__ == "__main__":
    if not SERVER:
        print("skipped: needs the test session's product server")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
