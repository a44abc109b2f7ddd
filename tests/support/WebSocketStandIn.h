// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

class QWebSocket;
class QWebSocketServer;

// A speech service on loopback for either vendor: records every upgrade request and every frame the
// client sends, and answers with whatever result messages the test sends through it.
class WebSocketStandIn final : public QObject {
    Q_OBJECT

public:
    struct Upgrade {
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Frame {
        bool binary = false;
        QByteArray data;
        std::chrono::steady_clock::time_point receivedAt;
    };

    explicit WebSocketStandIn(QObject *parent = nullptr);
    ~WebSocketStandIn() override;
    Q_DISABLE_COPY_MOVE(WebSocketStandIn)

    bool listen();
    // ws://127.0.0.1:<port> followed by `path`.
    QUrl url(const QString &path) const;

    // To the client that connected last.
    void sendText(const QString &message);
    void sendBinary(const QByteArray &message);
    void close(quint16 closeCode = 1000);

    const QList<Upgrade> &upgrades() const { return m_upgrades; }
    const QList<Frame> &frames() const { return m_frames; }
    QList<QByteArray> binaryFrames() const;
    QStringList textFrames() const;
    // The close code of every client that has gone, in order.
    const QList<quint16> &closeCodes() const { return m_closeCodes; }

signals:
    void frameReceived();

private:
    void accept();

    QWebSocketServer *m_server;
    QPointer<QWebSocket> m_client;
    QList<Upgrade> m_upgrades;
    QList<Frame> m_frames;
    QList<quint16> m_closeCodes;
};
