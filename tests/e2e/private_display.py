# SPDX-License-Identifier: MIT
"""An X server and a session bus of a test's own, for a desktop that the shared test session must not
change: another window manager."""
import os
import subprocess


def _read_line_from(command, environment):
    """Starts `command` with a pipe whose descriptor replaces "{fd}" in it; returns the process and the
    first line it writes there (a display number, a bus address)."""
    reader, writer = os.pipe()
    process = subprocess.Popen([part.replace("{fd}", str(writer)) for part in command], env=environment,
                               pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    with os.fdopen(reader) as pipe:
        line = pipe.readline().strip()
    if not line:
        process.kill()
        process.wait()
        raise AssertionError(f"{command[0]} did not start")
    return process, line


def start_xvfb(environment, size="1280x1024"):
    """Xvfb on a free display; returns the process and the DISPLAY value."""
    process, number = _read_line_from(["Xvfb", "-displayfd", "{fd}", "-screen", "0", size + "x24",
                                       "-nolisten", "tcp"], environment)
    return process, ":" + number


def start_session_bus(environment):
    """A session bus; returns the process and its DBUS_SESSION_BUS_ADDRESS."""
    return _read_line_from(["dbus-daemon", "--session", "--nofork", "--print-address={fd}"], environment)


def window_manager_name(environment):
    """The _NET_WM_NAME of the window manager that runs on the environment's display, if any."""
    def xprop(*arguments):
        return subprocess.run(["xprop", *arguments], env=environment, capture_output=True, text=True).stdout

    root = xprop("-root", "-notype", "_NET_SUPPORTING_WM_CHECK")
    if "window id #" not in root:
        return None
    name = xprop("-id", root.split("#")[-1].strip(), "-notype", "_NET_WM_NAME")
    return name.split("=", 1)[1].strip().strip('"') if "=" in name else None
