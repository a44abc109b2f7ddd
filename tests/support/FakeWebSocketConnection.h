// SPDX-License-Identifier: MIT
#pragma once

#include "speech/WebSocketConnection.h"

#include <QList>
#include <QNetworkRequest>
#include <QVariant>
#include <optional>

// A socket that records what the transcriber does with it; the test plays the service through the
// handlers.
class FakeWebSocketConnection final : public WebSocketConnection {
public:
    void open(const QNetworkRequest &request, Handlers handlers) override {
        this->request = request;
        this->handlers = std::move(handlers);
        if (openFailure && this->handlers.failed)
            this->handlers.failed(*openFailure);
    }
    void sendText(const QString &message) override { sent.append(QVariant(message)); }
    void sendBinary(const QByteArray &message) override { sent.append(QVariant(message)); }
    void cancel(quint16 closeCode) override { cancelledWith = closeCode; }

    QList<QByteArray> binaryFrames() const;
    QStringList textMessages() const;

    // Fails inside `open` with this description, as Qt does for a URL it cannot use.
    std::optional<QString> openFailure;
    QNetworkRequest request;
    Handlers handlers;
    // Text messages as QString, binary ones as QByteArray, in the order sent.
    QList<QVariant> sent;
    std::optional<quint16> cancelledWith;
};
