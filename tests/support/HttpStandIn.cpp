// SPDX-License-Identifier: MIT
#include "HttpStandIn.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

HttpStandIn::HttpStandIn(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpStandIn::accept);
}

HttpStandIn::~HttpStandIn() = default;

bool HttpStandIn::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

QUrl HttpStandIn::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void HttpStandIn::enqueue(const Reply &reply) {
    m_queue.append(reply);
}

void HttpStandIn::releaseHeld() {
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, reply] : held) {
        if (socket)
            answer(socket, reply);
    }
}

void HttpStandIn::accept() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpStandIn::readFrom(QTcpSocket *socket) {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.header("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    m_requests.append(request);
    const Reply reply = m_responder         ? m_responder(request)
                        : m_queue.isEmpty() ? m_fallback
                                            : m_queue.takeFirst();
    if (reply.held)
        m_held.append({QPointer(socket), reply});
    else
        answer(socket, reply);
    emit requestReceived();
}

void HttpStandIn::answer(QTcpSocket *socket, const Reply &reply) {
    QByteArray response = QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(reply.status) +
                          QByteArrayLiteral(" Scripted\r\n");
    for (const auto &[name, value] : reply.headers)
        response += name + QByteArrayLiteral(": ") + value + QByteArrayLiteral("\r\n");
    response += QByteArrayLiteral("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ");
    response += QByteArray::number(reply.body.size()) + QByteArrayLiteral("\r\n\r\n") + reply.body;
    socket->write(response);
    // The client closes the connection, as "Connection: close" asks.
}
