// SPDX-License-Identifier: MIT
#pragma once

#include "app/DictationServices.h"

class SpeechCredentialProvider;
class SpeechTranscriber;
class WordUsageService;

// The coordinator's reach into the dictation path: the speech-credential provider, the transcriber's
// microphone and the usage service.
class DictationServiceBridge final : public DictationServices {
public:
    DictationServiceBridge(SpeechCredentialProvider &credentials, SpeechTranscriber &transcriber,
                           WordUsageService &usage);

    void prewarmCredentials() override;
    void prewarmMicrophone() override;
    void invalidateCredentials() override;
    void setOnUsageUpdate(std::function<void()> onUpdate) override;

private:
    SpeechCredentialProvider &m_credentials;
    SpeechTranscriber &m_transcriber;
    WordUsageService &m_usage;
};
