// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/SessionTranscriber.h"

class SpeechCredentialProvider;
class SpeechTranscriber;

// The streaming transcriber in the role the dictation controller uses, with the transcriber's
// credentials taken from the speech-credential provider: a cached one at once, else a fetch.
class SpeechSessionTranscriber final : public SessionTranscriber {
public:
    SpeechSessionTranscriber(SpeechTranscriber &transcriber, SpeechCredentialProvider &credentials);
    ~SpeechSessionTranscriber() override;
    SpeechSessionTranscriber(const SpeechSessionTranscriber &) = delete;
    SpeechSessionTranscriber &operator=(const SpeechSessionTranscriber &) = delete;

    void setHandlers(Handlers handlers) override;
    void start() override;
    void stop() override;
    bool isStarting() const override;
    bool isRecording() const override;
    qint64 usageAudioBytes() const override;

private:
    SpeechTranscriber &m_transcriber;
};
