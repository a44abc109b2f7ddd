// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"
#include "speech/WebSocketConnection.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <memory>

class QWebSocket;

// A speech-service socket over Qt WebSockets. Qt's socket has no timeout for its opening handshake,
// so one runs here on the platform clock.
class QtWebSocketConnection final : public QObject, public WebSocketConnection {
    Q_OBJECT

public:
    static constexpr double handshakeTimeoutSeconds = 60.0;

    // Deleted through the event loop, so that dropping the last reference inside one of its own
    // handlers is safe.
    static std::shared_ptr<WebSocketConnection> create(Clock &clock);
    ~QtWebSocketConnection() override;
    Q_DISABLE_COPY_MOVE(QtWebSocketConnection)

    void open(const QNetworkRequest &request, Handlers handlers) override;
    void sendText(const QString &message) override;
    void sendBinary(const QByteArray &message) override;
    void cancel(quint16 closeCode) override;

private:
    explicit QtWebSocketConnection(Clock &clock);

    void opened();
    void closed();
    void fail(const QString &description);
    void send(const QVariant &message);
    bool isLive() const { return !m_cancelled && !m_failed; }

    Clock &m_clock;
    QWebSocket *m_socket;
    Handlers m_handlers;
    DelayedCall m_handshakeTimeout;
    // Text messages as QString, binary ones as QByteArray, in the order given.
    QList<QVariant> m_waiting;
    bool m_open = false;
    bool m_cancelled = false;
    bool m_failed = false;
};
