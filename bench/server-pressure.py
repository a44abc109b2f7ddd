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

Extra server arguments come from QUILLORA_BENCH_SERVER_ARGS (see bench_server.py). Every request has a
timeout and the model answers within 20 seconds, so the bench ends by itself (about a minute and a half).
"""
import sys
import tempfile
import threading
import time

from bench_server import Server, in_background, require_server, rewrite, wait_until
from slow_model import SlowModel

MODEL_DELAY = 20.0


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
    require_server()
    with tempfile.TemporaryDirectory(prefix="quillora-pressure-") as work:
        model = SlowModel(MODEL_DELAY)
        threading.Thread(target=model.serve_forever, daemon=True).start()
        server = Server(work, ["--llm-url", f"http://127.0.0.1:{model.port()}/v1"])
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
