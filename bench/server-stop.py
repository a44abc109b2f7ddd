#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What SIGTERM does to the requests quillora-server holds, on loopback.

    bench/server-stop.py [SECONDS]

A stand-in language model and a stand-in Google token endpoint answer after SECONDS (default 4). The
server runs with 8 outside threads (and so 2 places to wait for one). 8 accounts send a rewrite each,
which reach the model; 2 more accounts send one, which wait for a thread; 2 clients sign in with Google.
One second after the model has the 8 rewrites, the server gets SIGTERM. Printed: what each group of
clients got (the status, 0 for a connection closed without a reply, and when, counted from the
signal), how many calls reached the model after the signal, and when and how the server exited.

Extra server arguments come from QUILLORA_BENCH_SERVER_ARGS, another executable from
QUILLORA_BENCH_SERVER (see bench_server.py), so that the same bench measures a build before a change.
"""
import collections
import signal
import sys
import tempfile
import threading
import time

from bench_server import DEVICE, Server, in_background, require_server, rewrite, wait_until
from slow_model import SlowModel

IN_FLIGHT = 8


def google_sign_in(server, timeout=120.0):
    return server.post("/api/auth", {
        "provider": "google", "code": "bench-code", "verifier": "bench-verifier",
        "redirectUri": "http://127.0.0.1/callback", "agreedToTerms": "true", "consentVersion": "2026-07-13",
        "device": DEVICE}, timeout=timeout)


def main():
    if len(sys.argv) > 2:
        sys.exit(__doc__)
    delay = float(sys.argv[1]) if len(sys.argv) == 2 else 4.0
    require_server()
    with tempfile.TemporaryDirectory(prefix="quillora-stop-") as work:
        model = SlowModel(delay)
        google = SlowModel(delay)
        for stand_in in (model, google):
            threading.Thread(target=stand_in.serve_forever, daemon=True).start()
        server = Server(work, ["--llm-url", f"http://127.0.0.1:{model.port()}/v1",
                               "--google-client-ids", "bench-client",
                               "--google-token-url", f"http://127.0.0.1:{google.port()}/token",
                               "--outside-threads", str(IN_FLIGHT)])
        try:
            measure(server, model, google, delay)
        finally:
            model.release()
            google.release()
            if server.process.poll() is None:
                server.stop()
            model.shutdown()
            google.shutdown()


def measure(server, model, google, delay):
    tokens = [server.sign_in(f"stop{i}@example.com") for i in range(IN_FLIGHT + 2)]
    replies = collections.defaultdict(list)
    lock = threading.Lock()

    def client(group, request):
        status, _, _ = request()
        with lock:
            replies[group].append((status, time.monotonic()))

    threads = in_background(IN_FLIGHT, lambda i: client("rewrite in flight", lambda: rewrite(server, tokens[i])))
    if not wait_until(lambda: model.count() >= IN_FLIGHT, 15):
        sys.exit(f"only {model.count()} rewrites reached the model")
    reached = time.monotonic()
    threads += in_background(2, lambda i: client("Google sign-in in flight", lambda: google_sign_in(server)))
    wait_until(lambda: google.count() >= 2, 5)
    threads += in_background(2, lambda i: client("rewrite waiting for a thread",
                                                 lambda: rewrite(server, tokens[IN_FLIGHT + i])))
    time.sleep(max(0.0, reached + 1.0 - time.monotonic()))

    calls_before = model.count()
    server.process.send_signal(signal.SIGTERM)
    signalled = time.monotonic()
    status = server.process.wait(timeout=delay + 120)
    exited = time.monotonic()
    for thread in threads:
        thread.join()

    print(f"server-stop: model and Google answer after {delay:g} s, {IN_FLIGHT} outside threads; SIGTERM "
          f"1 s after {IN_FLIGHT} rewrites reached the model")
    for group in ("rewrite in flight", "Google sign-in in flight", "rewrite waiting for a thread"):
        statuses = collections.Counter(status for status, _ in replies[group])
        after = [at - signalled for _, at in replies[group]]
        shown = ", ".join(f"{count} x {code or 'no reply'}" for code, count in sorted(statuses.items()))
        print(f"  {group:<30} {shown:<24} {min(after):6.1f} – {max(after):.1f} s after the signal")
    print(f"  {'model calls after the signal':<30} {model.count() - calls_before}")
    print(f"  {'server exited':<30} status {status:<17} {exited - signalled:6.1f} s after the signal")


if __name__ == "__main__":
    main()
