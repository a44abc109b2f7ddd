// SPDX-License-Identifier: MIT
#include "WebSocketStandIn.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketServer>

WebSocketStandIn::WebSocketStandIn(QObject *parent)
    : QObject(parent)
    , m_server(
          new QWebSocketServer(QStringLiteral("speech stand-in"), QWebSocketServer::NonSecureMode, this)) {
    // accept empties the whole pending queue each time it runs, so a client that queued while an
    // earlier one was being handled is not left behind.
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketStandIn::accept);
}

WebSocketStandIn::~WebSocketStandIn() = default;

bool WebSocketStandIn::listen() {
    // No port is given, so the system picks a free one; url() reads it back through serverPort().
    return m_server->listen(QHostAddress::LocalHost);
}

QUrl WebSocketStandIn::url(const QString &path) const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void WebSocketStandIn::accept() {
    while (QWebSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        const QNetworkRequest request = client->request();
        // Header names are lowered here, and Upgrade::header lowers the name it is asked for, so
        // lookups ignore case either way.
        Upgrade upgrade{request.url().path(), QUrlQuery(request.url()), {}};
        for (const QByteArray &name : request.rawHeaderList())
            upgrade.headers.insert(name.toLower(), request.rawHeader(name));
        m_upgrades.append(upgrade);
        // Only the most recent client receives sendText, sendBinary and close. m_client is a
        // QPointer, so it turns null once that client is destroyed, and the sends then do nothing.
        m_client = client;
        connect(client, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
            // Text and binary frames share one list in arrival order, each with its receive time.
            // binaryFrames and textFrames filter that list rather than keep lists of their own.
            m_frames.append({false, message.toUtf8(), std::chrono::steady_clock::now()});
            emit frameReceived();
        });
        connect(client, &QWebSocket::disconnected, this,
                [this, client] { m_closeCodes.append(quint16(client->closeCode())); });
        connect(client, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
            m_frames.append({true, message, std::chrono::steady_clock::now()});
            emit frameReceived();
        });
    }
}

void WebSocketStandIn::sendText(const QString &message) {
    if (m_client)
        m_client->sendTextMessage(message);
}

void WebSocketStandIn::sendBinary(const QByteArray &message) {
    if (m_client)
        m_client->sendBinaryMessage(message);
}

void WebSocketStandIn::close(quint16 closeCode) {
    if (m_client)
        m_client->close(QWebSocketProtocol::CloseCode(closeCode));
}

QList<QByteArray> WebSocketStandIn::binaryFrames() const {
    QList<QByteArray> frames;
    for (const Frame &frame : m_frames) {
        if (frame.binary)
            frames.append(frame.data);
    }
    return frames;
}

QStringList WebSocketStandIn::textFrames() const {
    QStringList texts;
    for (const Frame &frame : m_frames) {
        if (!frame.binary)
            texts.append(QString::fromUtf8(frame.data));
    }
    return texts;
}
