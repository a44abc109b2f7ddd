// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// The virtual microphone of the test session (scripts/services/40-pulseaudio.sh): what is played to
// the default sink is what the default input captures.
class VirtualMicrophone final {
public:
    // PULSE_SERVER is set: the tests run through scripts/test.
    static bool isAvailable();
    // Speaks `sentence` into a WAV file in `folder` with espeak-ng; the file's path, or empty.
    static QString synthesise(const QString &sentence, const QString &folder);
    // The length of a PCM WAV file's sound; 0 when the file cannot be read.
    static double durationSeconds(const QString &wavPath);
    // Starts playing the file into the microphone; the caller waits for the process with the event
    // loop running, so that the capture goes on meanwhile.
    static std::unique_ptr<QProcess> startPlaying(const QString &wavPath);
};
