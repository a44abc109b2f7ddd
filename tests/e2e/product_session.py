# SPDX-License-Identifier: MIT
"""The account side of the end-to-end tests: the session token item in the test session's keyring, and
accounts signed in on its product server through the mailed code."""
import glob
import json
import os
import re
import urllib.error
import urllib.request
import uuid

import gi

gi.require_version("Secret", "1")
from gi.repository import Secret  # noqa: E402

from atspi_helpers import wait_for  # noqa: E402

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
