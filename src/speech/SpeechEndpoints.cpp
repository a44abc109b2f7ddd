// SPDX-License-Identifier: MIT
#include "SpeechEndpoints.h"

#include "DefaultsStore.h"

SpeechEndpoints::SpeechEndpoints(const DefaultsStore &suite)
    : m_suite(suite) {}

QUrl SpeechEndpoints::sonioxStreamingURL() const {
    return endpoint(sonioxKey, "wss://stt-rt.soniox.com/transcribe-websocket");
}

QUrl SpeechEndpoints::deepgramStreamingURL() const {
    return endpoint(deepgramKey, "wss://api.deepgram.com/v1/listen");
}

// A stored override is used as written, even when unusable: a misconfigured test or staging setup
// should fail visibly rather than quietly reach the production service.
QUrl SpeechEndpoints::endpoint(const QString &key, const char *productionURL) const {
    const std::optional<QString> stored = m_suite.stringValue(key);
    if (stored && !stored->trimmed().isEmpty())
        return QUrl(stored->trimmed());
    return QUrl(QString::fromLatin1(productionURL));
}
