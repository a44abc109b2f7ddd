#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What SIGTERM does to the requests quillora-server holds, on loopback.

    bench/server-stop.py [SECONDS]
    bench/server-stop.py start DATABASE_URL
    bench/server-stop.py unsent

A stand-in language model and a stand-in Google token endpoint answer after SECONDS (default 4). The
server runs with 8 outside threads (and so 2 places to wait for one). 8 accounts send a rewrite each,
which reach the model; 2 more accounts send one, which wait for a thread; 2 clients sign in with Google.
One second after the model has the 8 rewrites, the server gets SIGTERM. Printed: what each group of
clients got (the status, 0 for a connection closed without a reply, and when, counted from the
signal), how many calls reached the model after the signal, and when and how the server exited.

"start": another session (psql) holds the migrations' lock of the PostgreSQL database DATABASE_URL (one
the server may migrate), the server starts on it with --stop-timeout-seconds 3 and gets SIGTERM 2 s
into its wait for the lock. Printed: when and how it exited (given up on 30 s after the signal).

"unsent": with the default timeouts, a client sends a request's headers and 5 of its 100 body bytes and
stalls; another opens a TLS connection and sends no ClientHello. Each time the server (plain HTTP, then
HTTPS) gets SIGTERM with nothing else running. Printed: what the client got, and when the server exited.

Extra server arguments come from QUILLORA_BENCH_SERVER_ARGS, another executable from
QUILLORA_BENCH_SERVER (see bench_server.py), so that the same bench measures a build before a change.
"""
import collections
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from bench_server import DEVICE, SERVER, Server, in_background, require_server, rewrite, wait_until
from slow_model import SlowModel

IN_FLIGHT = 8


def google_sign_in(server, timeout=120.0):
    return server.post("/api/auth", {
        "provider": "google", "code": "bench-code", "verifier": "bench-verifier",
        "redirectUri": "http://127.0.0.1/callback", "agreedToTerms": "true", "consentVersion": "2026-07-13",
        "device": DEVICE}, timeout=timeout)


# Taken by every start of the server before it migrates (PostgresDatabase::startMigration).
MIGRATIONS_LOCK = 7147262
GIVE_UP = 30.0


def main():
    if sys.argv[1:2] == ["start"] and len(sys.argv) == 3:
        return measure_start(sys.argv[2])
    if sys.argv[1:] == ["unsent"]:
        return measure_unsent()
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


def psql(url, query):
    return subprocess.run(["psql", "-X", "-At", url, "-c", query], check=True, capture_output=True,
                          text=True).stdout.strip()


def exit_after(process, signalled):
    """The exit status and when it came, counted from `signalled`; None for one still running at GIVE_UP."""
    try:
        status = process.wait(timeout=max(0.0, signalled + GIVE_UP - time.monotonic()))
    except subprocess.TimeoutExpired:
        return None, GIVE_UP
    return status, time.monotonic() - signalled


def shown(status, seconds):
    if status is None:
        return f"still running {seconds:.0f} s after the signal"
    return f"status {status} {seconds:.1f} s after the signal"


def measure_start(url):
    require_server()
    holder = subprocess.Popen(["psql", "-X", "-q", url], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              text=True)
    holder.stdin.write(f"SELECT pg_advisory_lock({MIGRATIONS_LOCK});\n")
    holder.stdin.flush()
    waiting = ("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = "
               f"{MIGRATIONS_LOCK} AND database = (SELECT oid FROM pg_database WHERE datname = "
               "current_database()) AND {}")
    with tempfile.TemporaryDirectory(prefix="quillora-stop-") as work:
        try:
            if not wait_until(lambda: psql(url, waiting.format("granted")) == "1", 10):
                sys.exit("psql did not take the migrations' lock")
            with open(os.path.join(work, "server.log"), "w") as log:
                server = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", "--data-dir",
                                           os.path.join(work, "data"), "--database", url,
                                           "--stop-timeout-seconds", "3"],
                                          stdout=subprocess.DEVNULL, stderr=log)
            if not wait_until(lambda: psql(url, waiting.format("NOT granted")) == "1", 20):
                sys.exit("the server does not wait for the migrations' lock")
            time.sleep(2)
            server.send_signal(signal.SIGTERM)
            signalled = time.monotonic()
            status, seconds = exit_after(server, signalled)
        finally:
            holder.stdin.close()
            holder.wait()
        if status is None:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=60)
        with open(os.path.join(work, "server.log")) as log:
            last = log.read().strip().splitlines()[-1:]
    print("server-stop start: another session holds the migrations' lock, --stop-timeout-seconds 3, "
          "SIGTERM 2 s into the wait")
    print(f"  {'server exited':<30} {shown(status, seconds)}")
    print(f"  {'last line of its log':<30} {last[0] if last else ''}")


def connect(port):
    client = socket.create_connection(("127.0.0.1", port))
    client.settimeout(GIVE_UP)
    return client


def first_bytes(client, signalled):
    """The first line the server sent, or "closed", and when, counted from `signalled`."""
    try:
        data = client.recv(4096)
    except OSError:
        data = b""
    if not data:
        return "closed without a reply", time.monotonic() - signalled
    return data.decode(errors="replace").splitlines()[0], time.monotonic() - signalled


def measure_unsent():
    require_server()
    print("server-stop unsent: default timeouts, SIGTERM with nothing else running")
    with tempfile.TemporaryDirectory(prefix="quillora-stop-") as work:
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-subj", "/CN=localhost", "-days", "1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        cases = (("a body stalled after 5 of 100 bytes", [], "POST /api/words HTTP/1.1\r\nHost: 127.0.0.1"
                  "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"wo"),
                 ("TLS, no ClientHello", ["--tls-cert", cert, "--tls-key", key], ""))
        for number, (name, arguments, sent) in enumerate(cases):
            os.mkdir(os.path.join(work, str(number)))
            server = Server(os.path.join(work, str(number)), arguments)
            client = connect(server.port)
            client.sendall(sent.encode())
            time.sleep(0.5)
            server.process.send_signal(signal.SIGTERM)
            signalled = time.monotonic()
            got, at = first_bytes(client, signalled)
            # The client stays connected, as a stalled one would.
            status, seconds = exit_after(server.process, signalled)
            client.close()
            if status is None:
                server.stop()
            print(f"  {name:<36} {got} {at:.1f} s after the signal; server exited {shown(status, seconds)}")


if __name__ == "__main__":
    main()
