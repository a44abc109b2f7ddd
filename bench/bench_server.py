# SPDX-License-Identifier: MIT
"""quillora-server on loopback for the benches in Python: its own data folder in a work folder, sign-in
through the codes it writes to its mail folder, and requests with a timeout.

The executable is this build's unless QUILLORA_BENCH_SERVER names another (to measure a build before a
change); extra server arguments come from QUILLORA_BENCH_SERVER_ARGS.
"""
import http.client
import json
import os
import re
import shlex
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.environ.get("QUILLORA_BENCH_SERVER") or os.path.join(ROOT, "build", "default", "server",
                                                                  "quillora-server")
DEVICE = {"id": "6f1c2b8e-3d4a-4f5b-9c7d-0e1f2a3b4c5d", "platform": "macos", "name": "Mac"}


def require_server():
    if not os.access(SERVER, os.X_OK):
        sys.exit("build first: cmake --build --preset default --target quillora-server")


class Server:
    def __init__(self, work, arguments):
        self.data = os.path.join(work, "data")
        self.log_path = os.path.join(work, "server.log")
        arguments = [SERVER, "--listen", "127.0.0.1:0", "--data-dir", self.data,
                     "--code-requests-per-address", "1000000", "--code-requests-per-client", "1000000",
                     # Many clients in one: loopback is one address.
                     "--connections-per-address", "1000"] + arguments
        arguments += shlex.split(os.environ.get("QUILLORA_BENCH_SERVER_ARGS", ""))
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=log)
        self.port = None
        deadline = time.monotonic() + 20
        while self.port is None and time.monotonic() < deadline and self.process.poll() is None:
            with open(self.log_path) as log:
                match = re.search(r"listening on https?://127\.0\.0\.1:(\d+)", log.read())
            if match:
                self.port = int(match.group(1))
            else:
                time.sleep(0.05)
        if self.port is None:
            with open(self.log_path) as log:
                sys.exit("the server did not start:\n" + log.read())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)

    def memory(self, field):
        """VmRSS or VmHWM (the peak) of the server process, in MB."""
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def post(self, path, body, token=None, timeout=70.0):
        """Status, seconds taken and the reply's JSON (None when it is not JSON); status 0 when the
        connection failed."""
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        started = time.monotonic()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request("POST", path, data, headers)
            reply = connection.getresponse()
            text = reply.read()
            status = reply.status
        except OSError:
            status, text = 0, b""
        finally:
            connection.close()
        try:
            parsed = json.loads(text)
        except ValueError:
            parsed = None
        return status, time.monotonic() - started, parsed

    def sign_in(self, email):
        status, _, _ = self.post("/api/email-request", {"email": email})
        assert status == 200, f"email-request for {email}: {status}"
        mail_folder = os.path.join(self.data, "mail")
        with open(os.path.join(mail_folder, sorted(os.listdir(mail_folder))[-1])) as mail:
            code = re.search(r"code is (\d{6})\.", mail.read()).group(1)
        status, _, reply = self.post("/api/email-verify", {
            "email": email, "code": code, "agreedToTerms": "true", "consentVersion": "2026-07-13",
            "device": DEVICE})
        assert status == 200, f"email-verify for {email}: {status}"
        return reply["token"]


def rewrite(server, token, timeout=70.0):
    return server.post("/api/refine", {"prompt": "a", "mode": "raw"}, token, timeout)


def in_background(count, job):
    threads = [threading.Thread(target=job, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    return threads


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()
