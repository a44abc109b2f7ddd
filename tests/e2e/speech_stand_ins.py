# SPDX-License-Identifier: MIT
"""The speech stand-ins for tests of the real executable (quillora_speech_stand_ins): the speech vendor and
language model behind the product server, and the speech service's streaming endpoint, which answers what
the test tells it. Starting them points the settings of a home at them; `dictate` holds the hold-to-talk key,
speaks into the virtual microphone and lets the service recognise a text."""
import json
import os
import re
import subprocess
import threading
import time

from new_user import fresh_home_environment

HOLD_KEY = "Control_R"
SENTENCE = "Quillora turns speech into text."
TIMEOUT = 30


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def delimited(request, kind):
    """The text the product server put between its delimiters of `kind` ("screen" or "dictation") in a model
    request."""
    user = request["messages"][-1]["content"]
    found = re.search(rf"<{kind}-([0-9a-f]+)>\n([\s\S]*)\n</{kind}-\1>", user)
    return found.group(2) if found else None


class SpeechStandIns:
    """Runs the stand-ins for the user whose home is `home` (settings written there before the application
    starts), until `stop`."""

    def __init__(self, executable, home, onboarding_complete=False):
        arguments = [executable] + (["--onboarding-complete"] if onboarding_complete else [])
        self._process = subprocess.Popen(arguments, env=fresh_home_environment(home), stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True, bufsize=1)
        self._changed = threading.Condition()
        self._events = []
        self._ended = False
        self._audio_mark = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        first = self._process.stdout.readline().split()
        self._reader.start()
        if first[:1] != ["streaming-url"]:
            self.stop()
            raise AssertionError("the speech stand-ins did not start")
        self.streaming_url = first[1]

    def stop(self):
        if self._process.poll() is None:
            self._process.stdin.close()
            self._process.wait(timeout=TIMEOUT)
        self._reader.join(timeout=TIMEOUT)
        self._process.stdout.close()

    def _read(self):
        for line in self._process.stdout:
            name, _, value = line.rstrip("\n").partition(" ")
            with self._changed:
                self._events.append((name, value))
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def _wait(self, what, condition):
        deadline = time.monotonic() + TIMEOUT
        with self._changed:
            while not condition():
                if self._ended:
                    raise AssertionError("the speech stand-ins ended while waiting for " + what)
                if not self._changed.wait(deadline - time.monotonic()):
                    raise AssertionError("timed out waiting for " + what)

    def _values(self, name):
        return [value for event, value in self._events if event == name]

    def _last_count(self, name):
        values = self._values(name)
        return int(values[-1]) if values else 0

    def _send(self, command, text=""):
        self._process.stdin.write(f"{command} {text}".rstrip() + "\n")
        self._process.stdin.flush()

    def audio_frames(self):
        with self._changed:
            return self._last_count("audio")

    def wait_for_audio(self):
        """Waits for audio of a new dictation: frames that reached the service since the last `finish`."""
        self._wait("audio at the speech service", lambda: self._last_count("audio") > self._audio_mark)

    def speak(self, sentence=SENTENCE):
        """Speaks `sentence` into the virtual microphone and waits until it has played."""
        with self._changed:
            spoken = len(self._values("spoke"))
        self._send("speak", sentence)
        self._wait("the sentence to play", lambda: len(self._values("spoke")) > spoken)
        with self._changed:
            if self._values("spoke")[spoken] != "0":
                raise AssertionError("the sentence could not be played into the microphone")

    def recognise(self, text):
        self._send("recognise", text)

    def finish(self, text):
        """Waits for the application to end its stream, and answers `text` as the final text."""
        with self._changed:
            finished = self._last_count("finished")
        self._send("finish", text)
        self._wait("the end of the stream", lambda: self._last_count("finished") > finished)
        with self._changed:
            self._audio_mark = self._last_count("audio")

    def skip_ended_streams(self):
        self._send("skip-ended")

    def model_reply(self, text):
        """The next rewrite of the language model answers `text`."""
        self._send("model-reply", text)

    def fail_model(self):
        self._send("fail-model")

    def model_requests(self):
        """The request bodies the product server sent the language model, oldest first."""
        with self._changed:
            return [json.loads(body) for body in self._values("model-request")]

    def dictate(self, text, sentence=SENTENCE):
        """Holds the hold-to-talk key, speaks, lets the service recognise `text` and releases the key; waits
        until the service has answered the stream's end with `text`."""
        xdotool("keydown", HOLD_KEY)
        try:
            self.wait_for_audio()
            self.speak(sentence)
            self.recognise(text)
        finally:
            xdotool("keyup", HOLD_KEY)
        self.finish(text)
