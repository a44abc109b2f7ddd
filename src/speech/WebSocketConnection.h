// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class QNetworkRequest;

// One client WebSocket to a speech service. Main thread only. Messages sent before the socket has
// opened wait and leave in order once it has; after a failure or `cancel` nothing is sent any more.
class WebSocketConnection {
public:
    // Called on the main thread, never after `cancel`.
    struct Handlers {
        std::function<void(const QString &)> text;
        std::function<void(const QByteArray &)> binary;
        // The socket closed or failed, or did not open in time; at most once.
        std::function<void(const QString &description)> failed;
    };

    virtual ~WebSocketConnection() = default;

    virtual void open(const QNetworkRequest &request, Handlers handlers) = 0;
    virtual void sendText(const QString &message) = 0;
    virtual void sendBinary(const QByteArray &message) = 0;
    // Closes with `closeCode` and no reason; no handler runs afterwards.
    virtual void cancel(quint16 closeCode) = 0;
};
