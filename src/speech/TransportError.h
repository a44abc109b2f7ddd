// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>

// A request that got no HTTP reply: the network layer's own error, passed on unchanged, including
// the cancellation of a request that was given up.
class TransportError final : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError code, const QString &description);

    static TransportError cancelled();
    static TransportError timedOut();

    QNetworkReply::NetworkError code() const { return m_code; }
    bool isCancellation() const { return m_code == QNetworkReply::OperationCanceledError; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};
