#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The install-location gate as a user meets it: a stand-in AppImage on a read-only volume, a fresh
home, the gate's button pressed through AT-SPI.

Usage: install_gate.py STAND_IN. Runs as root in a mount namespace of its own (tests/support/private-mounts);
exits 77 (skipped) otherwise."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from atspi_helpers import Atspi, running, sensitive, wait_for, widget

MOVE = "Move to ~/Applications & relaunch"
OPEN = "Open installed Quillora"
MOVE_FAILED = "Couldn't move Quillora automatically ("


class StandInImage:
    """A read-only volume holding Quillora.AppImage, a script that sets APPIMAGE, APPDIR, ARGV0 and OWD as
    the AppImage runtime does and starts the stand-in from the image's (read-only) mount."""

    def __init__(self, stand_in, root):
        self.volume = os.path.join(root, "volume")
        mount = os.path.join(self.volume, "mount")
        os.makedirs(os.path.join(mount, "usr", "bin"))
        os.makedirs(os.path.join(self.volume, "image"))
        shutil.copy2(stand_in, os.path.join(mount, "usr", "bin", "quillora"))
        self.path = os.path.join(self.volume, "image", "Quillora.AppImage")
        with open(self.path, "w") as script:
            script.write(
                "#!/bin/sh\n"
                'APPIMAGE="$(readlink -f "$0")" APPDIR="%s" ARGV0="$0" OWD="$(pwd)"\n'
                "export APPIMAGE APPDIR ARGV0 OWD\n"
                'exec "$APPDIR/usr/bin/quillora" "$@"\n' % mount
            )
        os.chmod(self.path, 0o755)
        subprocess.run(["mount", "--bind", self.volume, self.volume], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", self.volume, self.volume], check=True)

    def contents(self):
        with open(self.path, "rb") as image:
            return image.read()


class InstallGateTest(unittest.TestCase):
    image = None

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="quillora-install-")
        cls.image = StandInImage(sys.argv[1], cls.root)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["umount", "-l", cls.image.volume], check=False)
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.root, prefix="home-")
        self.installed = os.path.join(self.home, "Applications", "Quillora.AppImage")
        self.report = os.path.join(self.home, "report")
        self.started = []

    def tearDown(self):
        for pid in self.started:
            if running(pid):
                os.kill(pid, signal.SIGTERM)
                wait_for("the copy to end", lambda: not running(pid))

    def start_image(self):
        environment = dict(os.environ)
        environment.update(
            HOME=self.home,
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QUILLORA_GATE_REPORT=self.report,
        )
        process = subprocess.Popen([self.image.path], env=environment, cwd=self.home)
        self.started.append(process.pid)
        self.addCleanup(process.wait)
        return process

    def reports(self):
        try:
            with open(self.report) as report:
                return [line.split(" ", 2) for line in report.read().splitlines()]
        except FileNotFoundError:
            return []

    def button(self, process, name):
        return wait_for(
            f'the button "{name}"', lambda: widget(process.pid, Atspi.Role.PUSH_BUTTON, lambda text: text == name)
        )

    def press(self, node):
        node.get_action_iface().do_action(0)

    def expect_relaunch_from_installed_copy(self, old):
        wait_for("the old copy to quit", lambda: old.poll() is not None)
        line = wait_for(
            "the installed copy to start",
            lambda: next((r for r in self.reports() if int(r[0]) != old.pid), None),
        )
        pid = int(line[0])
        self.started.append(pid)
        self.assertEqual(line[1:], ["stable", self.installed])
        # The new copy's window is up and shows no gate.
        wait_for("the installed copy's window", lambda: widget(pid, Atspi.Role.LABEL, lambda text: text == "Quillora"))
        self.assertFalse(widget(pid, Atspi.Role.PUSH_BUTTON, lambda text: text in (MOVE, OPEN)))

    def test_moves_the_image_into_applications_and_relaunches(self):
        process = self.start_image()
        self.press(self.button(process, MOVE))
        self.expect_relaunch_from_installed_copy(process)
        with open(self.installed, "rb") as installed:
            self.assertEqual(installed.read(), self.image.contents())
        self.assertTrue(os.access(self.installed, os.X_OK))
        self.assertEqual(self.reports()[0][1:], ["gate", self.image.path])

    def test_opens_an_installed_copy_without_copying(self):
        os.makedirs(os.path.dirname(self.installed))
        older = self.image.contents() + b"# an older copy\n"
        with open(self.installed, "wb") as installed:
            installed.write(older)
        os.chmod(self.installed, 0o755)
        process = self.start_image()
        self.press(self.button(process, OPEN))
        self.expect_relaunch_from_installed_copy(process)
        with open(self.installed, "rb") as installed:
            self.assertEqual(installed.read(), older)

    def test_a_file_in_the_way_explains_and_the_button_works_again(self):
        blocker = os.path.join(self.home, "Applications")
        with open(blocker, "w") as file:
            file.write("in the way\n")
        process = self.start_image()
        button = self.button(process, MOVE)
        self.press(button)
        wait_for(
            "the failure sentence",
            lambda: widget(process.pid, Atspi.Role.LABEL, lambda text: (text or "").startswith(MOVE_FAILED)),
        )
        self.assertTrue(sensitive(button))
        self.assertIsNone(process.poll())

        os.remove(blocker)
        self.press(button)
        self.expect_relaunch_from_installed_copy(process)
        with open(self.installed, "rb") as installed:
            self.assertEqual(installed.read(), self.image.contents())


if __name__ == "__main__":
    if os.geteuid() != 0 or os.environ.get("QUILLORA_PRIVATE_MOUNTS") != "1":
        print("skipped: needs root in a mount namespace of its own")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
