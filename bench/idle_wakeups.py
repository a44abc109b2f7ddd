#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Idle footprint of the real application after sign-in: resident memory, CPU time and wake-ups per thread
over a minute in which nobody touches it. Runs under the test session (product server, keyring, X server,
PulseAudio) with the speech stand-ins behind the server, so that the credential prewarm succeeds as it would
for a user:

    scripts/lib/test-session bench/idle_wakeups.py build/default/src/main/quillora \\
        build/default/tests/e2e/quillora_speech_stand_ins [seconds per round] [rounds]

Rounds are consecutive windows of one process (30 s each by default, so that each holds one session monitor
check; 10 rounds); medians are printed. A wake-up is a voluntary context switch: the thread slept in the kernel (a poll, a futex, a read) and was
woken again. The application's own timers are the 1.5-second poll and the 30-second session monitor."""
import os
import shutil
import statistics
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from atspi_helpers import wait_for  # noqa: E402
from new_user import fresh_home_environment  # noqa: E402
from product_session import clear_session_token, sign_in_on_server, store_session_token  # noqa: E402
from speech_stand_ins import SpeechStandIns  # noqa: E402

SETTLE_SECONDS = 35
TICKS = os.sysconf("SC_CLK_TCK")


def thread_counters(pid):
    """Name and voluntary context switches of every thread of `pid`, by thread id."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except FileNotFoundError:
            continue
        threads[tid] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
    return threads


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def sample(pid, seconds):
    """Wake-ups per second by thread name (threads of one name summed), all threads, CPU % and resident MB
    over one window of `seconds`."""
    before, cpu_before, started = thread_counters(pid), cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    after, cpu_after, elapsed = thread_counters(pid), cpu_seconds(pid), time.monotonic() - started
    per_thread = {}
    for tid, (name, switches) in after.items():
        label = name + (" (main)" if tid == str(pid) else "")
        woken = switches - before.get(tid, (name, 0))[1]
        per_thread[label] = per_thread.get(label, 0) + woken / elapsed
    return {"threads": per_thread, "all": sum(per_thread.values()), "cpu": 100 * (cpu_after - cpu_before) / elapsed,
            "resident": resident_mb(pid)}


def report(rounds, seconds, pid):
    print(f"\nidle after sign-in, pid {pid}: medians of {len(rounds)} rounds of {seconds:.0f} s")
    names = sorted({name for one in rounds for name in one["threads"]}, key=lambda n: (not n.endswith("(main)"), n))
    print(f"| {'thread':<24} | {'wake-ups/s':>10} | {'min':>6} | {'max':>6} |")
    print(f"|{'-' * 26}|{'-' * 12}|{'-' * 8}|{'-' * 8}|")
    for name in names:
        values = [one["threads"].get(name, 0.0) for one in rounds]
        print(f"| {name:<24} | {statistics.median(values):>10.2f} | {min(values):>6.2f} | {max(values):>6.2f} |")
    values = [one["all"] for one in rounds]
    print(f"| {'all threads':<24} | {statistics.median(values):>10.2f} | {min(values):>6.2f} | {max(values):>6.2f} |")
    resident = [one["resident"] for one in rounds]
    cpu = [one["cpu"] for one in rounds]
    print(f"\nresident {statistics.median(resident):.1f} MB (max {max(resident):.1f}); "
          f"CPU {statistics.median(cpu):.2f} % (max {max(cpu):.2f})")


def main():
    quillora, stand_ins = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    home = tempfile.mkdtemp(prefix="quillora-idle-")
    speech = SpeechStandIns(stand_ins, home, onboarding_complete=True)
    process = None
    try:
        clear_session_token()
        store_session_token(sign_in_on_server("idle"))
        process = subprocess.Popen([quillora], env=fresh_home_environment(home), cwd=home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the application's threads", lambda: len(os.listdir(f"/proc/{process.pid}/task")) > 1)
        time.sleep(SETTLE_SECONDS)  # a benchmark, not a test: the start, and the 30 s wait for a tray host that
        # the test desktop lacks, are left out
        report([sample(process.pid, seconds) for _ in range(count)], seconds, process.pid)
    finally:
        if process and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=30)
        speech.stop()
        clear_session_token()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
