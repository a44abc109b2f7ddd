# SPDX-License-Identifier: MIT
"""What the end-to-end tests of the real application share for a new user: a fresh home's environment, the
sign-in step's texts and the code the product server mails."""
import glob
import os
import re

from atspi_helpers import wait_for

TERMS = "I agree to the Terms of Service and Privacy Policy."
SEND = "Send me a code"
VERIFY = "Verify and sign in"


def fresh_home_environment(home):
    """The environment of a user whose home is `home`, with a private runtime folder for the single copy and
    accessibility on for the application."""
    environment = dict(os.environ)
    environment.pop("XDG_CURRENT_DESKTOP", None)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    environment.update(
        HOME=home,
        XDG_CONFIG_HOME=os.path.join(home, ".config"),
        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
        XDG_STATE_HOME=os.path.join(home, ".local", "state"),
        XDG_CACHE_HOME=os.path.join(home, ".cache"),
        XDG_RUNTIME_DIR=runtime,
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
    )
    return environment


def mailed_code(address):
    """Waits for the sign-in code the product server mailed to `address` and returns it."""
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
