// SPDX-License-Identifier: MIT
#include "speech/QtWebSocketConnection.h"

#include <QNetworkRequest>
#include <QWebSocket>

std::shared_ptr<WebSocketConnection> QtWebSocketConnection::create(Clock &clock) {
    return std::shared_ptr<WebSocketConnection>(
        new QtWebSocketConnection(clock), [](WebSocketConnection *connection) {
            // The static_cast holds because `create` is the only place that builds these objects.
            static_cast<QtWebSocketConnection *>(connection)->deleteLater();
        });
}

QtWebSocketConnection::QtWebSocketConnection(Clock &clock)
    : m_clock(clock)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    connect(m_socket, &QWebSocket::connected, this, &QtWebSocketConnection::opened);
    connect(m_socket, &QWebSocket::disconnected, this, &QtWebSocketConnection::closed);
    // Each socket error goes through `fail`, which reports only the first failure and nothing
    // after a cancel.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { fail(m_socket->errorString()); });
    // Messages that arrive after cancel or failure are dropped.
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
        if (isLive() && m_handlers.text)
            m_handlers.text(message);
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
        if (isLive() && m_handlers.binary)
            m_handlers.binary(message);
    });
}

QtWebSocketConnection::~QtWebSocketConnection() {
    m_handshakeTimeout.cancel();
    // Set before the abort so signals the abort emits reach no handler.
    m_cancelled = true;
    m_socket->abort();
}

void QtWebSocketConnection::open(const QNetworkRequest &request, Handlers handlers) {
    m_handlers = std::move(handlers);
    m_socket->open(request);
    // Fires once after 60 seconds; if the handshake has finished by then, nothing happens.
    m_handshakeTimeout = m_clock.postAfter(handshakeTimeoutSeconds, [this] {
        if (!m_open)
            fail(QStringLiteral("The request timed out."));
    });
}

void QtWebSocketConnection::sendText(const QString &message) {
    send(QVariant(message));
}

void QtWebSocketConnection::sendBinary(const QByteArray &message) {
    send(QVariant(message));
}

void QtWebSocketConnection::send(const QVariant &message) {
    if (!isLive())
        return;
    // Before the handshake finishes, messages are queued in order and flushed by `opened`.
    if (!m_open) {
        m_waiting.append(message);
        return;
    }
    if (message.typeId() == QMetaType::QString)
        m_socket->sendTextMessage(message.toString());
    else
        m_socket->sendBinaryMessage(message.toByteArray());
}

// Repeated calls do nothing. A clean close is sent only on an open socket; otherwise the handshake
// is aborted. The failure handler is never called from here, because `fail` sees the connection as
// no longer live.
void QtWebSocketConnection::cancel(quint16 closeCode) {
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_handshakeTimeout.cancel();
    m_waiting.clear();
    if (m_open)
        m_socket->close(QWebSocketProtocol::CloseCode(closeCode));
    else
        m_socket->abort();
}

void QtWebSocketConnection::opened() {
    // The timeout is cancelled even when not live, so it cannot fire later.
    m_handshakeTimeout.cancel();
    if (!isLive())
        return;
    // Set before the flush so that each queued message is sent straight away instead of being
    // queued again.
    m_open = true;
    const QList<QVariant> waiting = std::exchange(m_waiting, {});
    for (const QVariant &message : waiting)
        send(message);
}

void QtWebSocketConnection::closed() {
    // After open the close code is reported; a close before open reports the socket's error text.
    if (m_open)
        fail(QStringLiteral("The server closed the connection, code %1").arg(int(m_socket->closeCode())));
    else
        fail(m_socket->errorString());
}

void QtWebSocketConnection::fail(const QString &description) {
    if (!isLive())
        return;
    // The flag is set before the abort so that signals raised by the abort are ignored and only
    // this description is reported.
    m_failed = true;
    m_handshakeTimeout.cancel();
    m_waiting.clear();
    m_socket->abort();
    if (m_handlers.failed)
        m_handlers.failed(description);
}
