#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A few greedy clients against quillora-server on loopback, with a stand-in language model that answers
only after 20 seconds.

    bench/server-pressure.py [calls] [nesting]      (both when none is named)

calls:   16 accounts hold four slow rewrites each (64 in flight). Measured: POST /api/email-request of a
         newcomer and a rewrite of another account; then the same rewrite once the greedy accounts have
         also filled the waiting places with rewrites of their own.
nesting: 64 clients send 10 bodies each of 256 KiB of nested arrays to /api/refine. Measured: the
         server's resident memory before, at its peak and after.

Extra server arguments come from QUILLORA_BENCH_SERVER_ARGS. Every request has a timeout and the model
answers within 20 seconds, so the bench ends by itself (about a minute and a half).
"""
import http.client
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time

from slow_model import SlowModel

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(ROOT, "build", "default", "server", "quillora-server")
MODEL_DELAY = 20.0
DEVICE = {"id": "6f1c2b8e-3d4a-4f5b-9c7d-0e1f2a3b4c5d", "platform": "macos", "name": "Mac"}


class Server:
    def __init__(self, work, model_port):
        self.data = os.path.join(work, "data")
        self.log_path = os.path.join(work, "server.log")
        arguments = [SERVER, "--listen", "127.0.0.1:0", "--data-dir", self.data,
                     "--llm-url", f"http://127.0.0.1:{model_port}/v1",
                     "--code-requests-per-address", "1000000", "--code-requests-per-client", "1000000",
                     # Many clients in one: loopback is one address.
                     "--connections-per-address", "1000"]
        arguments += shlex.split(os.environ.get("QUILLORA_BENCH_SERVER_ARGS", ""))
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=log)
        self.port = None
        deadline = time.monotonic() + 20
        while self.port is None and time.monotonic() < deadline and self.process.poll() is None:
            with open(self.log_path) as log:
                match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", log.read())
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


def show(name, status, seconds):
    print(f"  {name:<58} {status:>3}  {seconds * 1000:9.1f} ms", flush=True)


def calls(server, model):
    greedy = [server.sign_in(f"greedy{i}@example.com") for i in range(16)]
    other = server.sign_in("other@example.com")
    print("calls: 16 accounts x 4 rewrites held 20 s by the model")
    held = in_background(64, lambda i: rewrite(server, greedy[i % 16]))
    if not wait_until(lambda: model.count() >= 64, 15):
        print(f"  only {model.count()} rewrites reached the model")
    # Both at once, so that neither waits for the other.
    replies = {}

    def ask(i):
        replies[i] = rewrite(server, other) if i else server.post(
            "/api/email-request", {"email": "newcomer@example.com"})

    for thread in in_background(2, ask) + held:
        thread.join()
    show("POST /api/email-request of a newcomer", *replies[0][:2])
    show("POST /api/refine of another account", *replies[1][:2])

    # The greedy accounts send more rewrites than they may run: the extra ones wait for a thread.
    reached = model.count()
    held = in_background(64, lambda i: rewrite(server, greedy[i % 16]))
    wait_until(lambda: model.count() >= reached + 64, 15)
    waiting = in_background(64, lambda i: rewrite(server, greedy[i % 16]))
    time.sleep(1)
    status, seconds, reply = rewrite(server, other)
    show("POST /api/refine of another account, waiting places taken", status, seconds)
    if status == 503:
        print(f"  {'':<58} {reply['message']}")
    for thread in held + waiting:
        thread.join()


def nesting(server):
    token = server.sign_in("nested@example.com")
    half = 128 * 1024
    body = b"[" * half + b"]" * half
    statuses = {}
    lock = threading.Lock()

    def attack(_):
        for _ in range(10):
            status, _, _ = server.post("/api/refine", body, token, 60.0)
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    before = server.memory("VmRSS")
    started = time.monotonic()
    for thread in in_background(64, attack):
        thread.join()
    took = time.monotonic() - started
    time.sleep(2)
    print(f"nesting: 64 clients x 10 bodies of 256 KiB nested arrays to /api/refine in {took:.1f} s, "
          f"replies {dict(sorted(statuses.items()))}")
    print(f"  resident memory before {before:.0f} MB, peak {server.memory('VmHWM'):.0f} MB, "
          f"after {server.memory('VmRSS'):.0f} MB", flush=True)


def main():
    parts = sys.argv[1:] or ["calls", "nesting"]
    if any(part not in ("calls", "nesting") for part in parts):
        sys.exit(__doc__)
    if not os.access(SERVER, os.X_OK):
        sys.exit("build first: cmake --build --preset default --target quillora-server")
    with tempfile.TemporaryDirectory(prefix="quillora-pressure-") as work:
        model = SlowModel(MODEL_DELAY)
        threading.Thread(target=model.serve_forever, daemon=True).start()
        server = Server(work, model.port())
        try:
            if "calls" in parts:
                calls(server, model)
            if "nesting" in parts:
                nesting(server)
        finally:
            # The model first: the server's stop waits for the rewrites it holds.
            model.release()
            server.stop()
            model.shutdown()


if __name__ == "__main__":
    main()
