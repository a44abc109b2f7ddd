// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A scripted HTTP/1.1 server on loopback: records every request and answers with the replies queued
// for it, in order. A held reply is sent only when the test releases it.
class HttpStandIn final : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        bool held = false;
        // Sent in addition to the content type and length.
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };
    // Answers each request from what it asks, in place of the queue.
    using Responder = std::function<Reply(const Request &)>;

    explicit HttpStandIn(QObject *parent = nullptr);
    ~HttpStandIn() override;
    Q_DISABLE_COPY_MOVE(HttpStandIn)

    // Listens on 127.0.0.1, on a free port unless one is given.
    bool listen(quint16 port = 0);
    QUrl url() const;

    // Replies go out in the order queued; a request that finds the queue empty gets the fallback.
    void enqueue(const Reply &reply);
    void setFallback(const Reply &reply) { m_fallback = reply; }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Sends every held reply.
    void releaseHeld();

    const QList<Request> &requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    static void answer(QTcpSocket *socket, const Reply &reply);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Reply> m_queue;
    Responder m_responder;
    Reply m_fallback{404, QByteArrayLiteral(R"({"error":"not_found","message":"Not found"})")};
    QList<QPair<QPointer<QTcpSocket>, Reply>> m_held;
    QList<Request> m_requests;
};
