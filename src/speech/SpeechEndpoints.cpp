// SPDX-License-Identifier: MIT
#include "speech/SpeechEndpoints.h"

#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"

#include <QHostAddress>

SpeechEndpoints::SpeechEndpoints(const DefaultsStore &suite)
    : m_suite(suite) {}

QUrl SpeechEndpoints::sonioxStreamingURL() const {
    return endpoint(SuiteKeys::sonioxStreamingURL, "wss://stt-rt.soniox.com/transcribe-websocket");
}

QUrl SpeechEndpoints::deepgramStreamingURL() const {
    return endpoint(SuiteKeys::deepgramStreamingURL, "wss://api.deepgram.com/v1/listen");
}

bool SpeechEndpoints::isLoopbackHost(const QString &host) {
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// A stored override is used as written, even when unusable: a misconfigured test or staging setup
// should fail visibly rather than quietly reach the production service. A plain ws:// override to
// another machine reads as no usable endpoint at all, so the key is never sent in the clear.
QUrl SpeechEndpoints::endpoint(const QString &key, const char *productionURL) const {
    const std::optional<QString> stored = m_suite.stringValue(key);
    if (!stored || stored->trimmed().isEmpty())
        return QUrl(QString::fromLatin1(productionURL));
    const QUrl url(stored->trimmed());
    if (url.scheme().compare(u"ws", Qt::CaseInsensitive) == 0 && !isLoopbackHost(url.host()))
        return QUrl();
    return url;
}
