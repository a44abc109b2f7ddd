#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A new user signs in through the application's onboarding window, as a user would: a fresh home, the
real keyring and product server of the test session, the window read and pressed through AT-SPI. By e-mail
(the code read from the server's mail folder) and with Google (a Google stand-in, and a default browser
that follows redirects).

Usage: sign_in.py QUILLORA"""
import base64
import hashlib
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from atspi_helpers import Atspi, checked, do_action, running, sensitive, set_text, wait_for, widget
from new_user import SEND, TERMS, VERIFY, fresh_home_environment, mailed_code
from product_session import clear_session_token, session_token

GOOGLE = "Continue with Google"
WRONG_CODE = "That code is incorrect or has expired."
SIGNED_IN_PILLS = "✓ Sign in, 2 Language, 3 Try it"
SIGN_IN_PILLS = "1 Sign in, 2 Language, 3 Try it"


def base64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class GoogleStandIn(http.server.ThreadingHTTPServer):
    """Google's authorization page (consents at once and redirects back with a code and the request's state)
    and its token endpoint (checks the PKCE verifier and redirect URI before it answers with an ID token)."""

    code = "4/0AeanS-e2e-code"

    def __init__(self, port, client_id):
        self.client_id = client_id
        self.challenge = None
        self.redirect_uri = None
        self.token_failure = None
        super().__init__(("127.0.0.1", port), GoogleHandler)

    def id_token(self):
        claims = {
            "iss": "https://accounts.google.com",
            "aud": self.client_id,
            "sub": "google-e2e-subject",
            "email": "google-e2e@example.com",
            "email_verified": True,
            "exp": int(time.time()) + 3600,
        }
        return "eyJhbGciOiJSUzI1NiJ9." + base64url(json.dumps(claims).encode()) + ".c2lnbmF0dXJl"


class GoogleHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        target = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(target.query))
        if target.path != "/o/oauth2/v2/auth":
            return self.reply(404, b"")
        self.server.challenge = query.get("code_challenge")
        self.server.redirect_uri = query.get("redirect_uri")
        self.send_response(302)
        # Google brings the request's state back; the application accepts no return without it.
        back = urllib.parse.urlencode(
            {"code": self.server.code, "scope": "email openid", "state": query.get("state", "")},
            quote_via=urllib.parse.quote,
        )
        self.send_header("Location", f"{self.server.redirect_uri}?{back}")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        form = dict(urllib.parse.parse_qsl(self.rfile.read(int(self.headers["Content-Length"])).decode()))
        verifier = form.get("code_verifier", "").encode()
        if form.get("code") != self.server.code:
            self.server.token_failure = "code"
        elif base64url(hashlib.sha256(verifier).digest()) != self.server.challenge:
            self.server.token_failure = "verifier"
        elif form.get("redirect_uri") != self.server.redirect_uri:
            self.server.token_failure = "redirect_uri"
        if self.server.token_failure:
            return self.reply(400, b'{"error":"invalid_grant"}')
        self.reply(200, json.dumps({"id_token": self.server.id_token(), "token_type": "Bearer"}).encode())

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def write(path, content, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(content)
    if executable:
        os.chmod(path, 0o755)


class SignInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server_url = os.environ["QUILLORA_TEST_SERVER_URL"]
        cls.google = GoogleStandIn(int(os.environ["QUILLORA_TEST_GOOGLE_PORT"]),
                                   os.environ["QUILLORA_TEST_GOOGLE_CLIENT_ID"])
        threading.Thread(target=cls.google.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.google.shutdown()
        cls.google.server_close()

    def setUp(self):
        clear_session_token()
        self.addCleanup(clear_session_token)
        self.home = tempfile.mkdtemp(prefix="quillora-sign-in-")
        self.addCleanup(shutil.rmtree, self.home, True)
        # One new user per test; the server takes local parts of up to 64 characters.
        self.address = f"new-user-{os.getpid()}-{abs(hash(self.id())) % 100000}@example.com"
        self.app = self.start()

    def start(self):
        config = os.path.join(self.home, ".config")
        data = os.path.join(self.home, ".local", "share")
        browser = os.path.join(self.home, "bin", "test-browser")
        # The user's default browser: follows the address it is given, redirects included.
        write(browser, '#!/bin/sh\nexec curl -sS -L --max-redirs 3 -o /dev/null "$1"\n', executable=True)
        write(os.path.join(data, "applications", "test-browser.desktop"),
              f"[Desktop Entry]\nType=Application\nName=Test browser\nExec={browser} %u\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        write(os.path.join(config, "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
              "x-scheme-handler/https=test-browser.desktop\n")
        write(os.path.join(config, "quillora", "group.app.quillora.shared.ini"),
              "[General]\n"
              f"quilloraBackendBaseURL={self.server_url}\n"
              f"googleClientID={self.google.client_id}\n"
              f"googleAuthorizationURL=http://127.0.0.1:{self.google.server_port}/o/oauth2/v2/auth\n")
        environment = fresh_home_environment(self.home)
        environment["BROWSER"] = browser
        process = subprocess.Popen([sys.argv[1]], env=environment, cwd=self.home)
        self.addCleanup(self.stop, process)
        return process

    def stop(self, process):
        if running(process.pid):
            os.kill(process.pid, signal.SIGTERM)
            wait_for("Quillora to quit", lambda: not running(process.pid))
        process.wait()

    def node(self, role, name):
        return wait_for(f'"{name}"', lambda: widget(self.app.pid, role, lambda text: text == name, True))

    def button(self, name):
        return self.node(Atspi.Role.PUSH_BUTTON, name)

    def field(self, name):
        return self.node(Atspi.Role.TEXT, name)

    def header(self):
        return widget(self.app.pid, None, lambda text: (text or "").endswith("Try it"), True)

    def agree(self):
        terms = self.node(Atspi.Role.CHECK_BOX, TERMS)
        self.assertFalse(checked(terms))
        do_action(terms, "Toggle")
        wait_for("the terms to be ticked", lambda: checked(terms))

    def expect_the_sign_in_page(self):
        wait_for("the sign-in page", lambda: self.header() and self.header().get_name() == SIGN_IN_PILLS)
        for name in (GOOGLE, SEND):
            self.assertFalse(sensitive(self.button(name)), name)

    def ask_for_code(self):
        self.expect_the_sign_in_page()
        self.agree()
        set_text(self.field("Email"), self.address)
        send = self.button(SEND)
        wait_for("Send me a code to be enabled", lambda: sensitive(send))
        do_action(send, "Press")
        return mailed_code(self.address)

    def verify(self, typed):
        set_text(self.field("6-digit code"), typed)
        verify = self.button(VERIFY)
        wait_for("Verify and sign in to be enabled", lambda: sensitive(verify))
        do_action(verify, "Press")

    def expect_signed_in(self):
        wait_for("the session token in the keyring", session_token)
        wait_for("the next step's pills", lambda: self.header() and self.header().get_name() == SIGNED_IN_PILLS)
        self.assertFalse(widget(self.app.pid, Atspi.Role.PUSH_BUTTON, lambda text: text == VERIFY, True))

    def test_signs_in_with_a_mailed_code(self):
        self.verify(self.ask_for_code())
        self.expect_signed_in()

    def test_signs_in_with_a_code_typed_in_eastern_arabic_digits(self):
        code = self.ask_for_code()
        self.verify("".join(chr(0x0660 + int(digit)) for digit in code))
        self.expect_signed_in()

    def test_a_wrong_code_shows_the_servers_sentence(self):
        code = self.ask_for_code()
        self.verify(f"{(int(code) + 1) % 1000000:06d}")
        self.node(Atspi.Role.LABEL, WRONG_CODE)
        self.assertIsNone(session_token())
        self.assertTrue(sensitive(self.button(VERIFY)))

    def test_signs_in_with_google_through_the_browser(self):
        self.expect_the_sign_in_page()
        google = self.button(GOOGLE)
        self.agree()
        wait_for("Continue with Google to be enabled", lambda: sensitive(google))
        do_action(google, "Press")
        try:
            self.expect_signed_in()
        finally:
            self.assertIsNone(self.google.token_failure)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
