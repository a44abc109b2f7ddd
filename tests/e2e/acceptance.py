#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The whole product as a new user meets it, through AT-SPI and xdotool only: a fresh home, sign-in by a
mailed code, the permissions, a language, a practice dictation, the dashboard, dictations into a GTK text
field in both modes, a second start and Quit from the tray. Runs the real executable under the test session:
X11, keyring, accessibility bus, the virtual microphone, the product server, stand-ins of the speech
services and the language model (quillora_service_stand_ins) and of the panel's tray.

Usage: acceptance.py QUILLORA SERVICE_STAND_INS"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import Atspi, application, checked, do_action, running, sensitive, set_text, wait_for, widget
from sign_in import SEND, TERMS, VERIFY
from tray_road import TrayMenu, TrayWatcher, find

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
TRANSCRIPT = "Quillora turns speech into text."
MODEL_REPLY = "Rewritten with the window in mind."
CONTEXT = "Minutes of the meeting about the garden."
CLIPBOARD = "kept on the clipboard"
HOLD_KEY = "Control_R"


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def accessibility(enabled):
    run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
        f"variant:boolean:{'true' if enabled else 'false'}")


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


def active_pid():
    result = subprocess.run(["xdotool", "getactivewindow", "getwindowpid"], capture_output=True, text=True)
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None


def visible_window(pid, title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$"],
                            capture_output=True, text=True)
    return result.stdout.split()[0] if result.returncode == 0 and result.stdout.split() else None


class AcceptanceTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-acceptance-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.processes = []
        self.addCleanup(self.stop_all)
        self.clear_session()
        self.addCleanup(self.clear_session)
        self.addCleanup(accessibility, True)
        self.speech_url = self.start_services()
        self.tray = TrayWatcher()
        self.addCleanup(self.tray.stop)

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    @staticmethod
    def clear_session():
        subprocess.run(["secret-tool", "clear", "service", "app.quillora.mac.billing", "account", "sessionToken"],
                       check=False)

    def start(self, command, **options):
        process = subprocess.Popen(command, cwd=self.home, **options)
        self.processes.append(process)
        return process

    def start_services(self):
        self.services = self.start([sys.argv[2], self.home, TRANSCRIPT, MODEL_REPLY], stdout=subprocess.PIPE,
                                   text=True)
        line = self.services.stdout.readline().split()
        self.assertEqual(line[:1], ["speech"])
        return line[1]

    def environment(self):
        environment = dict(os.environ)
        environment.pop("XDG_CURRENT_DESKTOP", None)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        environment.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
        )
        return environment

    def configure(self):
        folder = os.path.join(self.home, ".config", "quillora")
        os.makedirs(folder)
        with open(os.path.join(folder, "group.app.quillora.shared.ini"), "w") as suite:
            suite.write("[General]\n"
                        f"quilloraBackendBaseURL={os.environ['QUILLORA_TEST_SERVER_URL']}\n"
                        "transcriptionProvider=soniox\n"
                        f"sonioxStreamingURL={self.speech_url}\n")

    def start_quillora(self):
        return self.start([sys.argv[1]], env=self.environment())

    # Our window, through AT-SPI.
    def node(self, role, name, predicate=None):
        return wait_for(f'"{name}"', lambda: widget(
            self.app.pid, role, predicate or (lambda text: text == name), True))

    def press(self, name):
        button = self.node(Atspi.Role.PUSH_BUTTON, name)
        wait_for(f'"{name}" to be enabled', lambda: sensitive(button))
        do_action(button, "Press")

    def mailed_code(self, address):
        folder = os.path.join(os.environ["QUILLORA_TEST_SERVER_DATA_DIR"], "mail")

        def code():
            for path in sorted(glob.glob(os.path.join(folder, "*.eml"))):
                with open(path) as message:
                    text = message.read()
                found = f"To: {address}" in text and re.search(r"sign-in code is (\d{6})\.", text)
                if found:
                    return found.group(1)
            return None

        return wait_for(f"a code mailed to {address}", code)

    # Speaking with the hold-to-talk key held, into whatever window is in front.
    def dictate(self):
        wav = os.path.join(self.home, "speech.wav")
        if not os.path.exists(wav):
            run("espeak-ng", "-w", wav, TRANSCRIPT)
        run("xdotool", "keydown", HOLD_KEY)
        try:
            run("paplay", "--latency-msec=10", wav)
        finally:
            run("xdotool", "keyup", HOLD_KEY)

    def model_requests(self):
        try:
            with open(os.path.join(self.home, "model-requests.jsonl")) as requests:
                return requests.read().splitlines()
        except FileNotFoundError:
            return []

    def sign_in(self):
        address = f"acceptance-{os.getpid()}@example.com"
        terms = self.node(Atspi.Role.CHECK_BOX, TERMS)
        do_action(terms, "Toggle")
        wait_for("the terms to be ticked", lambda: checked(terms))
        set_text(self.node(Atspi.Role.TEXT, "Email"), address)
        self.press(SEND)
        set_text(self.node(Atspi.Role.TEXT, "6-digit code"), self.mailed_code(address))
        self.press(VERIFY)

    # The GTK window of another application, with some text in its field.
    def start_other_window(self):
        self.report = os.path.join(self.home, "field.txt")
        other = self.start([os.path.join(SUPPORT, "gtk-text-window"), "--title", "Notes", "--text", CONTEXT,
                            "--report", self.report], env=self.environment_for_others())
        self.other = wait_for("the GTK window", lambda: visible_window(other.pid, "Notes"))
        return other

    def environment_for_others(self):
        environment = dict(os.environ)
        environment["HOME"] = self.home
        return environment

    def field_text(self):
        try:
            with open(self.report) as report:
                return report.read()
        except FileNotFoundError:
            return None

    def focus_other_window(self):
        run("xdotool", "windowactivate", "--sync", self.other)
        wait_for("the GTK window in front", lambda: run("xdotool", "getactivewindow").strip() == self.other)

    def figure(self, description):
        """The value of the dashboard figure described as `description`."""
        def find(node):
            try:
                if node.get_role() == Atspi.Role.LABEL and node.get_description() == description:
                    return node.get_name()
                for i in range(node.get_child_count()):
                    found = find(node.get_child_at_index(i))
                    if found is not None:
                        return found
            except Exception:
                pass
            return None

        return wait_for(f'the figure "{description}"', lambda: find(application(self.app.pid)) if application(self.app.pid) else None)

    def dictate_into_other_window(self):
        self.start_other_window()
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=CLIPBOARD, text=True, check=True)
        wait_for("our clipboard content", lambda: clipboard() == CLIPBOARD)
        words_before = self.figure("Words Quillorad")
        self.focus_other_window()
        self.dictate()
        wait_for("the dictation in the GTK field", lambda: TRANSCRIPT in (self.field_text() or ""))
        wait_for("the clipboard's earlier content back", lambda: clipboard() == CLIPBOARD)

        run("xdotool", "key", "--clearmodifiers", "ctrl+alt+x")
        self.dictate()
        wait_for("the model's reply in the GTK field", lambda: MODEL_REPLY in (self.field_text() or ""))
        self.assertTrue(any(CONTEXT in request for request in self.model_requests()), self.model_requests())
        wait_for("the words to rise", lambda: self.figure("Words Quillorad") != words_before)

    def reopen_and_quit_from_the_tray(self):
        window = visible_window(self.app.pid, "Quillora")
        run("wmctrl", "-i", "-c", window)
        wait_for("the window to close", lambda: visible_window(self.app.pid, "Quillora") is None)
        again = self.start_quillora()
        self.assertEqual(again.wait(timeout=30), 0)
        wait_for("the same process's window", lambda: visible_window(self.app.pid, "Quillora"))

        menu = TrayMenu(self.tray.item_of(self.app.pid))
        menu.click(find(menu.layout(), "Quit Quillora")["id"])
        self.assertEqual(self.app.wait(timeout=30), 0)

    def choose_a_language(self, name):
        card = self.node(Atspi.Role.CHECK_BOX, None, lambda text: (text or "").startswith("Select language, "))
        do_action(card, "Toggle")
        box = self.node(Atspi.Role.CHECK_BOX, name)
        do_action(box, "Toggle")
        wait_for(f"{name} to be ticked", lambda: checked(box))
        self.press("Done")
        wait_for("the chosen card", lambda: checked(card) and name in card.get_name())

    def practise(self):
        self.dictate()
        wait_for("the dictation in the practice field", lambda: widget(
            self.app.pid, Atspi.Role.TEXT, lambda text: True, True) and self.practice_text_holds(TRANSCRIPT))

    def practice_text_holds(self, text):
        def texts(node):
            try:
                if node.get_role() == Atspi.Role.TEXT:
                    yield node.get_text_iface().get_text(0, -1)
                for i in range(node.get_child_count()):
                    yield from texts(node.get_child_at_index(i))
            except Exception:
                return

        app = application(self.app.pid)
        return app is not None and any(text in value for value in texts(app))

    def autostart_entries(self):
        return glob.glob(os.path.join(self.home, ".config", "autostart", "*.desktop"))

    def test_a_new_user_from_sign_in_to_quit(self):
        accessibility(False)
        self.configure()
        self.app = self.start_quillora()
        wait_for("the window in front", lambda: visible_window(self.app.pid, "Quillora"))
        wait_for("the window to take the focus", lambda: active_pid() == self.app.pid)

        self.sign_in()
        # Permissions: the microphone needs nothing on Linux, desktop accessibility is off.
        self.press("Grant")
        self.press("Continue")
        self.choose_a_language("German")
        self.press("Continue")
        self.practise()
        self.assertEqual(self.autostart_entries(), [])
        self.press("Go to dashboard")
        entry = wait_for("the autostart entry", self.autostart_entries)
        self.assertEqual(len(entry), 1)
        with open(entry[0]) as autostart:
            self.assertIn(f"Exec={os.path.realpath(sys.argv[1])}", autostart.read())

        self.dictate_into_other_window()
        self.reopen_and_quit_from_the_tray()

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
