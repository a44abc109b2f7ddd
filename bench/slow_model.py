#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A stand-in for an OpenAI-compatible language model on loopback that holds every completion for a while.

    bench/slow_model.py PORT_FILE SECONDS

serves until it is stopped and writes its port to PORT_FILE once it listens. The benches in Python import
SlowModel from here.
"""
import http.server
import json
import os
import sys
import threading


class SlowModel(http.server.ThreadingHTTPServer):
    """Answers every POST with a completion after `delay` seconds, or at once after release()."""

    daemon_threads = True
    request_queue_size = 512

    def __init__(self, delay):
        self.received = 0
        self.lock = threading.Lock()
        self.released = threading.Event()
        model = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with model.lock:
                    model.received += 1
                model.released.wait(delay)
                body = json.dumps({"choices": [{"message": {"content": "slow"}}]}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        super().__init__(("127.0.0.1", 0), Handler)

    def handle_error(self, request, client_address):
        """A client that gave up before the answer (the server at its own timeout) is no fault here."""
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)

    def port(self):
        return self.server_address[1]

    def count(self):
        with self.lock:
            return self.received

    def release(self):
        self.released.set()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    server = SlowModel(float(sys.argv[2]))
    with open(sys.argv[1] + ".part", "w") as out:
        out.write(str(server.port()))
    os.rename(sys.argv[1] + ".part", sys.argv[1])
    server.serve_forever()
