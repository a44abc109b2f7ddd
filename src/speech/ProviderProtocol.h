// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SharedConfig.h"
#include "speech/ProviderOutcome.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

struct ProviderStreamState;

// How the two speech services are spoken to: the upgrade request, what goes out before the audio,
// the end-of-stream message, and how result messages become transcript texts. Pure functions, so
// that the socket handling around them stays small.
class ProviderProtocol final {
public:
    // How to open one stream: the upgrade request and the text message to send once it is open.
    struct Connection {
        QNetworkRequest request;
        std::optional<QString> configurationMessage;
    };

    static inline const QString invalidSonioxEndpointMessage = QStringLiteral("Invalid Soniox endpoint.");

    static QJsonObject sonioxConfiguration(const QString &token, const QStringList &languageHints);
    // None when the endpoint cannot be formed into a WebSocket URL.
    static std::optional<Connection> sonioxConnection(const QUrl &endpoint, const QString &token,
                                                      const QStringList &languageHints);

    static QUrl deepgramURL(const QUrl &endpoint, const QString &localeIdentifier);
    static Connection deepgramConnection(const QUrl &endpoint, const QString &token,
                                         const QString &localeIdentifier);

    static QString endOfStreamMessage(SharedConfig::TranscriptionProvider provider);

    // Parses one received text and updates `state`; anything unparsable or of no known shape yields nothing.
    static QList<ProviderOutcome> handleProviderMessage(ProviderStreamState &state, const QString &text);

private:
    static QList<ProviderOutcome> handleSonioxMessage(ProviderStreamState &state, const QJsonObject &message);
    static QList<ProviderOutcome> handleDeepgramMessage(ProviderStreamState &state,
                                                        const QJsonObject &message);
};
