// SPDX-License-Identifier: MIT
#include "dictation/SpeechSessionTranscriber.h"

#include "speech/SpeechCredentialProvider.h"
#include "speech/SpeechTranscriber.h"
#include "speech/TransportError.h"

#include <QPointer>

namespace {

// A coroutine, so the throw below surfaces when the task is awaited, not at the call. A provider
// that is already gone yields a cancelled transport error. Otherwise a cached credential is
// returned without a fetch, and only on a miss does it await the provider's fetch.
QCoro::Task<SpeechCredential> cachedOrFetched(QPointer<SpeechCredentialProvider> credentials) {
    if (!credentials)
        throw TransportError::cancelled();
    if (std::optional<SpeechCredential> cached = credentials->cachedCredential())
        co_return *cached;
    co_return co_await credentials->credential();
}

} // namespace

SpeechSessionTranscriber::SpeechSessionTranscriber(SpeechTranscriber &transcriber,
                                                   SpeechCredentialProvider &credentials)
    : m_transcriber(transcriber) {
    // The transcriber keeps both lambdas after this constructor returns, so they hold a guarded
    // pointer that turns null if the provider is destroyed first.
    QPointer<SpeechCredentialProvider> provider(&credentials);
    m_transcriber.credentialProvider = [provider] { return cachedOrFetched(provider); };
    // The synchronous path answers nullopt, and never throws, once the provider is gone.
    m_transcriber.cachedCredentialProvider = [provider]() -> std::optional<SpeechCredential> {
        return provider ? provider->cachedCredential() : std::nullopt;
    };
}

// Clears the four handlers installed through this adapter, so the transcriber cannot call them
// after it is destroyed; the credential lambdas stay set.
SpeechSessionTranscriber::~SpeechSessionTranscriber() {
    m_transcriber.onTranscription = nullptr;
    m_transcriber.onAudioLevel = nullptr;
    m_transcriber.onStart = nullptr;
    m_transcriber.onStop = nullptr;
}

// Each slot is overwritten, replacing whatever the transcriber held; an empty function here clears
// that slot.
void SpeechSessionTranscriber::setHandlers(Handlers handlers) {
    m_transcriber.onTranscription = std::move(handlers.onTranscription);
    m_transcriber.onAudioLevel = std::move(handlers.onAudioLevel);
    m_transcriber.onStart = std::move(handlers.onStart);
    m_transcriber.onStop = std::move(handlers.onStop);
}

void SpeechSessionTranscriber::start() {
    m_transcriber.start();
}

void SpeechSessionTranscriber::stop() {
    m_transcriber.stop();
}

bool SpeechSessionTranscriber::isStarting() const {
    return m_transcriber.isStarting();
}

bool SpeechSessionTranscriber::isRecording() const {
    return m_transcriber.isRecording();
}

qint64 SpeechSessionTranscriber::usageAudioBytes() const {
    return m_transcriber.usageAudioBytes();
}
