// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

class DefaultsStore;

// The streaming endpoints of the two speech services: each vendor's production real-time host,
// unless the shared suite holds an override set from outside the application (tests, staging). An
// override must be wss://, or ws:// to this machine, since the key travels on the connection.
class SpeechEndpoints final {
public:
    explicit SpeechEndpoints(const DefaultsStore &suite);

    QUrl sonioxStreamingURL() const;
    QUrl deepgramStreamingURL() const;

    // "localhost", 127.0.0.0/8 or ::1.
    static bool isLoopbackHost(const QString &host);

private:
    QUrl endpoint(const QString &key, const char *productionURL) const;

    const DefaultsStore &m_suite;
};
