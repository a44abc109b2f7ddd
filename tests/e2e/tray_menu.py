#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The tray menu through the road a panel takes: a StatusNotifierWatcher on the session bus that comes
up after the application, the menu read and clicked through com.canonical.dbusmenu, the effects read
from the settings files, the autostart folder, the diagnostics log, the file manager and the X clipboard.
`TrayCases` hold what every tray menu does; they run on the stand-in (the menu over the real settings,
log, clipboard and updater) and on the installed application in a fresh home.

Usage: tray_menu.py STAND_IN
       tray_menu.py --application BUILD_DIR VERSION SPEECH_STAND_INS
The second form installs the build under /opt first (launch at login registers only an installed copy) and
also holds the hold-to-talk key of the signed-in application, with the speech stand-ins behind it."""
import glob
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

from atspi_helpers import Atspi, do_action, widget
from desktop_windows import active_window, visible_window
from new_user import fresh_home_environment
from product_session import clear_session_token, sign_in_on_server, store_session_token
from speech_stand_ins import HOLD_KEY, SpeechStandIns, xdotool
from tray_road import TrayMenu, TrayWatcher, activate, find, icon, wait_for
from Xlib import XK, X, display, error

STATUS = "Finish setup to start dictating"
READY = "Hold Right Ctrl to dictate"


def labels(items):
    return [(item["label"] if item["type"] != "separator" else "—") for item in items if item["visible"]]


def write(path, text, executable=False):
    """Writes the file whole, as editors do: a reader never sees it half written."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w", encoding="utf-8") as file:
        file.write(text)
    if executable:
        os.chmod(path + ".new", 0o755)
    os.replace(path + ".new", path)


def held_by_another_client(key, modifiers):
    """Whether another X client holds the key combination: a grab of it on the root window is refused."""
    connection = display.Display()
    try:
        refused = error.CatchError(error.BadAccess)
        connection.screen().root.grab_key(connection.keysym_to_keycode(XK.string_to_keysym(key)), modifiers,
                                          False, X.GrabModeAsync, X.GrabModeAsync, onerror=refused)
        connection.sync()
        return refused.get_error() is not None
    finally:
        connection.close()


def popups(pid):
    """The windows of process `pid` on screen that the window manager leaves alone: its open menus."""
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "."],
                             capture_output=True, text=True).stdout.split()
    return [window for window in windows if "Override Redirect State: yes" in subprocess.run(
        ["xwininfo", "-id", window], capture_output=True, text=True).stdout]


def light_pixels(picture):
    """How many pixels of an ARGB picture are opaque and light: the glyph, without its dark rim."""
    _, _, data = picture
    return sum(1 for i in range(0, len(data), 4) if data[i] > 128 and min(data[i + 1:i + 4]) > 192)


class TrayCases:
    """What every tray menu does, on whichever program `program` names, started in a fresh home before the
    panel. `version` is its version text; `latest_dictation` says whether it starts with one."""

    program = None
    version = None
    latest_dictation = False

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quillora-tray-")
        self.config = os.path.join(self.home, "config")
        self.state = os.path.join(self.home, "state")
        self.opened = os.path.join(self.home, "opened")
        data = os.path.join(self.home, "data")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        # The user's file manager, which xdg-open picks for a folder: it notes what it was asked to show.
        file_manager = os.path.join(self.home, "bin", "test-file-manager")
        write(file_manager, '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened, executable=True)
        write(os.path.join(data, "applications", "test-file-manager.desktop"),
              "[Desktop Entry]\nType=Application\nName=Test file manager\nExec=%s %%f\n"
              "MimeType=inode/directory;\n" % file_manager)
        write(os.path.join(self.config, "mimeapps.list"),
              "[Default Applications]\ninode/directory=test-file-manager.desktop\n")
        environment = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=self.state,
                           XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, XDG_CURRENT_DESKTOP="")
        # The application starts before the panel, as it may at login.
        self.app = subprocess.Popen([self.program], env=environment, cwd=self.home, stdout=subprocess.PIPE,
                                    text=True)
        self.addCleanup(self.app.stdout.close)
        self.watcher = TrayWatcher()
        self.menu = TrayMenu(self.watcher.item_of(self.app.pid))

    def tearDown(self):
        if self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            self.app.wait(timeout=30)
        self.watcher.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def item(self, label):
        return find(self.menu.layout(), label)

    def click_and_wait(self, label, condition):
        self.menu.click(self.item(label)["id"])
        return wait_for("the effect of " + label, condition)

    def setting(self, file, key):
        path = os.path.join(self.config, "quillora", file)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as settings:
            for line in settings:
                if line.startswith(key + "="):
                    return line.split("=", 1)[1].strip()
        return None

    def records(self, event):
        lines = []
        for path in glob.glob(os.path.join(self.state, "quillora", "logs", "*")):
            with open(path, encoding="utf-8") as log:
                lines += [line for line in log if '"%s"' % event in line]
        return lines

    def opened_folders(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened, encoding="utf-8") as opened:
            return opened.read().splitlines()

    def test_menu_reads_top_to_bottom(self):
        version = "Quillora " + self.version
        items = self.menu.layout()
        self.assertEqual(labels(items), [
            STATUS, "—", "Language: Any language · auto-detect", "Screen awareness", "Launch at login", "—",
            "Open Quillora…", "Check for Updates…", "Paste Diagnostics", "Copy latest dictation", "—",
            version, "Quit Quillora"])
        self.assertFalse(find(items, STATUS)["enabled"])
        self.assertFalse(find(items, version)["enabled"])
        self.assertEqual(find(items, "Screen awareness")["toggle"], 1)
        self.assertEqual(find(items, "Launch at login")["toggle"], 0)
        self.assertFalse(find(items, "Automatic launch needs attention…")["visible"])
        # No feed: the updater never starts.
        self.assertFalse(find(items, "Check for Updates…")["enabled"])
        self.assertEqual(find(items, "Copy latest dictation")["enabled"], self.latest_dictation)
        self.assertEqual(find(items, "Quit Quillora")["shortcut"], [["Control", "Q"]])

        diagnostics = find(items, "Paste Diagnostics")
        self.assertTrue(diagnostics["submenu"])
        self.assertEqual(labels(diagnostics["children"]), [
            "Enable paste logging", "Keep dictation on clipboard", "Local metadata only; no text or audio", "—",
            "Mark last paste as failed", "Open diagnostic logs…"])
        enabled = {item["label"]: item["enabled"] for item in diagnostics["children"]}
        self.assertEqual(enabled, {"Enable paste logging": True, "Keep dictation on clipboard": False,
                                   "Local metadata only; no text or audio": False, "": True,
                                   "Mark last paste as failed": False, "Open diagnostic logs…": True})

    def test_screen_awareness_flips_the_stored_setting(self):
        self.click_and_wait("Screen awareness",
                            lambda: self.setting("group.app.quillora.shared.ini", "macQuilloraEnabled") == "false")
        wait_for("the check to follow", lambda: self.item("Screen awareness")["toggle"] == 0)

    def test_paste_diagnostics_log_one_start_and_open_their_folder(self):
        # Switched on and off again in the settings file from outside: only the check moves.
        for value, check in (("true", 1), ("false", 0)):
            write(os.path.join(self.config, "quillora", "standard.ini"),
                  "[General]\nmacPasteDiagnosticsEnabled=%s\n" % value)
            wait_for("the check to follow the file", lambda: self.item("Enable paste logging")["toggle"] == check)
        self.assertEqual(self.records("diagnostics_started"), [])

        self.click_and_wait("Enable paste logging", lambda: self.item("Enable paste logging")["toggle"] == 1)
        self.assertEqual(self.setting("standard.ini", "macPasteDiagnosticsEnabled"), "true")
        self.assertTrue(self.item("Keep dictation on clipboard")["enabled"])
        self.assertTrue(self.item("Mark last paste as failed")["enabled"])

        wait_for("the start record", lambda: self.records("diagnostics_started"))
        # Marking a paste writes another record, never a second start.
        self.click_and_wait("Mark last paste as failed", lambda: self.records("user_reported_paste_failure"))
        self.assertEqual(len(self.records("diagnostics_started")), 1)

        # The folder is made, also when nothing was logged yet, and shown in the file manager.
        logs = os.path.join(self.state, "quillora", "logs")
        shutil.rmtree(logs)
        self.click_and_wait("Open diagnostic logs…", self.opened_folders)
        self.assertTrue(os.path.isdir(logs))
        self.assertEqual([os.path.realpath(folder) for folder in self.opened_folders()], [os.path.realpath(logs)])

    def test_launch_at_login_follows_the_autostart_entry(self):
        entry = os.path.join(self.config, "autostart", "quillora.desktop")
        self.click_and_wait("Launch at login", lambda: os.path.exists(entry))
        wait_for("the check", lambda: self.item("Launch at login")["toggle"] == 1)
        self.click_and_wait("Launch at login", lambda: not os.path.exists(entry))
        wait_for("the check to clear", lambda: self.item("Launch at login")["toggle"] == 0)

        # A file where the autostart folder belongs: the write fails and the check stays off.
        shutil.rmtree(os.path.join(self.config, "autostart"), ignore_errors=True)
        with open(os.path.join(self.config, "autostart"), "w") as blocker:
            blocker.write("in the way\n")
        self.click_and_wait("Launch at login", lambda: self.item("Automatic launch needs attention…")["visible"])
        self.assertEqual(self.item("Launch at login")["toggle"], 0)

        # Outside a desktop with a page of its own for programs started at login, the autostart folder is
        # shown in the file manager.
        os.remove(os.path.join(self.config, "autostart"))
        os.makedirs(os.path.join(self.config, "autostart"))
        self.click_and_wait("Automatic launch needs attention…", self.opened_folders)
        self.assertEqual(self.opened_folders(), [os.path.join(self.config, "autostart")])

        # The entry written by someone else: the menu's check follows the file when it opens.
        with open(entry, "w") as desktop:
            desktop.write("[Desktop Entry]\nType=Application\nName=Quillora\nExec=%s\n" % self.program)
        wait_for("the check to follow the file", lambda: self.item("Launch at login")["toggle"] == 1)
        self.assertFalse(self.item("Automatic launch needs attention…")["visible"])

    def test_quit_ends_the_process(self):
        self.menu.click(self.item("Quit Quillora")["id"])
        self.assertEqual(self.app.wait(timeout=30), 0)


class StandInTrayTest(TrayCases, unittest.TestCase):
    version = "1.0"
    latest_dictation = True

    def test_copy_latest_dictation_puts_text_and_html_on_the_clipboard(self):
        def clipboard(target):
            result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target],
                                    capture_output=True, text=True, timeout=10)
            return result.stdout if result.returncode == 0 else None

        self.click_and_wait("Copy latest dictation", lambda: clipboard("text/plain") == "Hello from the tray")
        self.assertEqual(clipboard("text/html"), "<b>Hello</b> from the tray")

    def test_open_window_is_left_to_its_owner(self):
        self.menu.click(self.item("Open Quillora…")["id"])
        self.assertEqual(self.app.stdout.readline().strip(), "open")


class ApplicationTrayTest(TrayCases, unittest.TestCase):
    """The installed application in a fresh home: not set up, nothing dictated, no update feed."""

    def test_open_quillora_brings_the_closed_window_back(self):
        window = wait_for("the main window", lambda: visible_window(self.app.pid))
        subprocess.run(["wmctrl", "-i", "-c", window], check=True)
        wait_for("the window to close", lambda: visible_window(self.app.pid) is None)

        self.menu.click(self.item("Open Quillora…")["id"])
        window = wait_for("the window again", lambda: visible_window(self.app.pid))
        wait_for("the window to take the focus", lambda: active_window() == window)


class UpdateFeed(http.server.ThreadingHTTPServer):
    """An update feed on the loopback whose newest release is `version`; counts the times it is read."""

    def __init__(self, version):
        appcast = ('<?xml version="1.0"?><rss version="2.0"><channel><item><version>%s</version>'
                   '<enclosure os="linux" url="http://127.0.0.1/Quillora.AppImage" length="1"/></item>'
                   '</channel></rss>' % version).encode()
        self.reads = 0

        class Feed(http.server.BaseHTTPRequestHandler):
            def do_GET(handler):
                self.reads += 1
                handler.send_response(200)
                handler.send_header("Content-Type", "application/rss+xml")
                handler.send_header("Content-Length", str(len(appcast)))
                handler.end_headers()
                handler.wfile.write(appcast)

            def log_message(handler, *arguments):
                pass

        super().__init__(("127.0.0.1", 0), Feed)
        self.url = "http://127.0.0.1:%d/appcast.xml" % self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def stop(self):
        self.shutdown()
        self.server_close()


class SignedInTrayTest(unittest.TestCase):
    """The installed application, set up and signed in, with the speech stand-ins behind it and an update
    feed on the loopback: one start for all cases."""

    program = None
    stand_ins = None
    version = None

    @classmethod
    def setUpClass(cls):
        home = tempfile.mkdtemp(prefix="quillora-tray-")
        cls.addClassCleanup(shutil.rmtree, home, True)
        clear_session_token()
        cls.addClassCleanup(clear_session_token)
        cls.speech = SpeechStandIns(cls.stand_ins, home, onboarding_complete=True)
        cls.addClassCleanup(cls.speech.stop)
        cls.feed = UpdateFeed(cls.version)
        cls.addClassCleanup(cls.feed.stop)
        with open(os.path.join(home, ".config", "quillora", "group.app.quillora.shared.ini"), "a") as suite:
            suite.write("quilloraUpdateFeedURL=%s\n" % cls.feed.url)
        cls.token = sign_in_on_server("tray")
        store_session_token(cls.token)
        cls.app = subprocess.Popen([cls.program], env=fresh_home_environment(home), cwd=home)
        cls.addClassCleanup(cls.stop)
        watcher = TrayWatcher()
        cls.addClassCleanup(watcher.stop)
        cls.tray = watcher.item_of(cls.app.pid)
        cls.menu = TrayMenu(cls.tray)

    @classmethod
    def stop(cls):
        cls.app.send_signal(signal.SIGTERM)
        cls.app.wait(timeout=30)

    def status(self):
        return self.menu.layout()[0]["label"]

    def test_status_line_and_icon_follow_the_hold_key(self):
        wait_for("the signed-in status line", lambda: self.status() == READY)
        idle = icon(self.tray)
        # The hold key is armed in the same step as the mode switch, which other X clients can see.
        wait_for("the shortcuts to be armed", lambda: held_by_another_client("x", X.ControlMask | X.Mod1Mask))

        xdotool("keydown", HOLD_KEY)
        try:
            self.speech.wait_for_audio()
            self.assertEqual(self.status(), "Listening… (release your hotkey)")
            wait_for("the filled microphone", lambda: light_pixels(icon(self.tray)) > light_pixels(idle))
        finally:
            xdotool("keyup", HOLD_KEY)
        wait_for("the status line after the release", lambda: self.status() == READY)
        wait_for("the microphone's outline again", lambda: icon(self.tray) == idle)

    def test_status_line_follows_the_token_in_the_keyring(self):
        # Another program takes the session token out of the keyring, and puts it back.
        clear_session_token()
        try:
            wait_for("the signed-out status line", lambda: self.status() == "Sign in to start dictating")
        finally:
            store_session_token(self.token)
        wait_for("the signed-in status line", lambda: self.status() == READY)

    def test_a_click_on_the_icon_opens_the_menu(self):
        activate(self.tray)
        wait_for("the menu on screen", lambda: popups(self.app.pid))
        xdotool("key", "Escape")
        wait_for("the menu to close", lambda: not popups(self.app.pid))

    def test_check_for_updates_reads_the_feed_and_says_up_to_date(self):
        # Disabled until the updater has started and while its first check, at the start, reads the feed.
        wait_for("the first check to end",
                 lambda: self.feed.reads == 1 and self.item("Check for Updates…")["enabled"])
        self.menu.click(self.item("Check for Updates…")["id"])
        self.widget(Atspi.Role.LABEL, "You’re up to date.")
        self.assertEqual(self.feed.reads, 2)
        do_action(self.widget(Atspi.Role.PUSH_BUTTON, "OK"), "Press")

    def item(self, label):
        return find(self.menu.layout(), label)

    def widget(self, role, name):
        return wait_for('"%s"' % name, lambda: widget(self.app.pid, role, lambda text: text == name))


def run_on_the_installed_application(build, version, stand_ins):
    prefix = tempfile.mkdtemp(prefix="quillora-tray-", dir="/opt")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", "application"],
                       check=True, capture_output=True)
        ApplicationTrayTest.program = SignedInTrayTest.program = os.path.join(prefix, "bin", "quillora")
        ApplicationTrayTest.version = SignedInTrayTest.version = version
        SignedInTrayTest.stand_ins = stand_ins
        tests = unittest.main(argv=sys.argv[:1], defaultTest=["ApplicationTrayTest", "SignedInTrayTest"],
                              exit=False)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return tests.result.wasSuccessful()


if __name__ == "__main__":
    if sys.argv[1] == "--application":
        sys.exit(0 if run_on_the_installed_application(*sys.argv[2:5]) else 1)
    StandInTrayTest.program = sys.argv[1]
    unittest.main(argv=sys.argv[:1], defaultTest=["StandInTrayTest"])
