// SPDX-License-Identifier: MIT
#include "CredentialRig.h"

#include "speech/SpeechCredentialProvider.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

std::unique_ptr<SpeechCredentialProvider> CredentialRig::makeProvider(QNetworkAccessManager &network) {
    return std::make_unique<SpeechCredentialProvider>(
        SpeechCredentialProvider::Environment{clock, store, invalidator, config, suite, network});
}

QByteArray CredentialRig::sonioxTemporaryKeyReply(const char *key) {
    const QString expiresAt = QDateTime::currentDateTimeUtc().addSecs(300).toString(Qt::ISODate);
    return QJsonDocument(QJsonObject{{QStringLiteral("api_key"), QString::fromUtf8(key)},
                                     {QStringLiteral("expires_at"), expiresAt}})
        .toJson(QJsonDocument::Compact);
}

QByteArray CredentialRig::deepgramGrantReply(const char *token) {
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), QString::fromUtf8(token)},
                                     {QStringLiteral("expires_in"), 300}})
        .toJson(QJsonDocument::Compact);
}
