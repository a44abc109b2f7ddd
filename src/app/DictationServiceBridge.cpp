// SPDX-License-Identifier: MIT
#include "app/DictationServiceBridge.h"

#include "speech/SpeechCredentialProvider.h"
#include "speech/SpeechTranscriber.h"
#include "usage/WordUsageService.h"

DictationServiceBridge::DictationServiceBridge(SpeechCredentialProvider &credentials,
                                               SpeechTranscriber &transcriber, WordUsageService &usage)
    : m_credentials(credentials)
    , m_transcriber(transcriber)
    , m_usage(usage) {}

void DictationServiceBridge::prewarmCredentials() {
    m_credentials.prewarm();
}

void DictationServiceBridge::prewarmMicrophone() {
    m_transcriber.prewarmMicrophone();
}

void DictationServiceBridge::invalidateCredentials() {
    m_credentials.invalidate();
}

void DictationServiceBridge::setOnUsageUpdate(std::function<void()> onUpdate) {
    m_usage.setOnUpdate(std::move(onUpdate));
}
