# SPDX-License-Identifier: MIT
"""The account side of the end-to-end tests: the session token item in the test session's keyring, the lock of
that keyring, and accounts signed in on its product server through the mailed code."""
import glob
import json
import os
import re
import urllib.error
import urllib.request
import uuid

import gi

gi.require_version("Secret", "1")
from gi.repository import Gio, GLib, Secret  # noqa: E402

from atspi_helpers import wait_for  # noqa: E402
from desktop_windows import xdotool  # noqa: E402

SERVER = os.environ.get("QUILLORA_TEST_SERVER_URL", "")
KEYCHAIN = Secret.Schema.new(
    "app.quillora.mac.billing",
    Secret.SchemaFlags.NONE,
    {"service": Secret.SchemaAttributeType.STRING, "account": Secret.SchemaAttributeType.STRING},
)
TOKEN_ITEM = {"service": "app.quillora.mac.billing", "account": "sessionToken"}


def session_token():
    return Secret.password_lookup_sync(KEYCHAIN, TOKEN_ITEM, None)


def store_session_token(token):
    Secret.password_store_sync(KEYCHAIN, TOKEN_ITEM, Secret.COLLECTION_DEFAULT, "Quillora: sessionToken", token, None)


def clear_session_token():
    Secret.password_clear_sync(KEYCHAIN, TOKEN_ITEM, None)


_bus = None


def _session_bus():
    """One connection for the whole process. GIO keeps its shared connection only while someone holds it, so
    without this every call would come from a new connection that leaves the bus after the reply; and the
    keyring drops the prompts of a connection that has left (a Prompt call on the path that Unlock returned
    then fails with "Object does not exist")."""
    global _bus
    if _bus is None:
        _bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return _bus


def _secrets(path, interface, method, parameters, reply_type):
    return _session_bus().call_sync("org.freedesktop.secrets", path, interface, method, parameters,
                                    GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE, 30000, None).unpack()


def _service(method, parameters, reply_type):
    return _secrets("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", method, parameters, reply_type)


def _default_collection():
    return _service("ReadAlias", GLib.Variant("(s)", ("default",)), "(o)")[0]


def keyring_locked():
    """Whether the keyring's default collection is locked."""
    return _secrets(_default_collection(), "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.freedesktop.Secret.Collection", "Locked")), "(v)")[0]


def lock_keyring():
    """Locks the default collection, as the desktop leaves it after a login that did not unlock it."""
    _service("Lock", GLib.Variant("(ao)", ([_default_collection()],)), "(aoo)")
    wait_for("the keyring to lock", keyring_locked)


def unlock_dialog():
    """The keyring's unlock dialog on the display, waiting for it."""
    return wait_for("the keyring's unlock dialog", lambda: xdotool("search", "--onlyvisible", "--name", "Unlock"))[0]


def answer_unlock_dialog():
    """Types the keyring's password into its unlock dialog on the display, as the user would."""
    xdotool("windowactivate", "--sync", unlock_dialog())
    xdotool("type", "--delay", "20", os.environ["QUILLORA_TEST_KEYRING_PASSWORD"])
    xdotool("key", "Return")
    wait_for("the keyring to unlock", lambda: not keyring_locked())


def _dispatch(context):
    """Delivers the signals that have arrived: the tests run no main loop."""
    while context.pending():
        context.iteration(False)


def unlock_keyring():
    """Unlocks the default collection through the service's own prompt and answers its dialog."""
    prompt = _service("Unlock", GLib.Variant("(ao)", ([_default_collection()],)), "(aoo)")[1]
    if prompt == "/":
        return
    # The prompt ends with its Completed signal, sent to the connection that asked for it; subscribed before the
    # prompt shows, so that it cannot be missed.
    completed = []
    context = GLib.MainContext.default()
    subscription = _session_bus().signal_subscribe(
        "org.freedesktop.secrets", "org.freedesktop.Secret.Prompt", "Completed", prompt, None,
        Gio.DBusSignalFlags.NONE, lambda *signal: completed.append(signal[5].unpack()[0]))
    try:
        _secrets(prompt, "org.freedesktop.Secret.Prompt", "Prompt", GLib.Variant("(s)", ("",)), "()")
        answer_unlock_dialog()
        dismissed = wait_for("the unlock prompt to complete", lambda: _dispatch(context) or completed)[0]
    finally:
        _session_bus().signal_unsubscribe(subscription)
    if dismissed:
        raise AssertionError("the keyring's unlock prompt was dismissed")


def post(path, body):
    request = urllib.request.Request(
        SERVER + path, data=json.dumps(body).encode(), headers={"Content-Type": "application/json"}, method="POST"
    )
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.loads(reply.read() or b"{}")


def mailed_code(address):
    """The newest sign-in code mailed to `address`, waiting for it."""

    def newest():
        code = None
        for path in sorted(glob.glob(os.path.join(os.environ["QUILLORA_TEST_SERVER_DATA_DIR"], "mail", "*"))):
            with open(path) as message:
                text = message.read()
            found = f"To: {address}" in text and re.search(r"sign-in code is (\d{6})", text)
            code = found.group(1) if found else code
        return code

    return wait_for(f"a code mailed to {address}", newest)


def sign_in_on_server(prefix):
    """A new account signed in from a new device, as another installation would; returns its token."""
    address = f"{prefix}-{uuid.uuid4().hex}@example.com"
    post("/api/email-request", {"email": address})
    reply = post(
        "/api/email-verify",
        {
            "email": address,
            "code": mailed_code(address),
            "agreedToTerms": "true",
            "consentVersion": "2026-01",
            "device": {"id": str(uuid.uuid4()), "platform": "linux", "name": "Test"},
        },
    )
    return reply["token"]


def session_status(token):
    """The HTTP status of the server's session probe for `token`."""
    request = urllib.request.Request(SERVER + "/api/session", headers={"Authorization": "Bearer " + token})
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            return reply.status
    except urllib.error.HTTPError as error:
        return error.code
