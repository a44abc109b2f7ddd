// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WebAuthentication.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class ProcessLauncher;
class QTcpServer;
class QTcpSocket;

// Google's installed-application flow on a desktop: each attempt listens on 127.0.0.1, on a port the
// system picks, until the browser comes back to "/oauth2redirect" with the authorization address's state
// once; the authorization address is opened in the user's default browser through xdg-open.
class LoopbackWebAuthentication final : public QObject, public WebAuthentication {
    Q_OBJECT

public:
    explicit LoopbackWebAuthentication(ProcessLauncher &launcher, QObject *parent = nullptr);
    ~LoopbackWebAuthentication() override;
    Q_DISABLE_COPY_MOVE(LoopbackWebAuthentication)

    QUrl prepare() override;
    bool start(const QUrl &url, Completion completion) override;
    void cancel() override;

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    // Answers the request that `head` (the request line and headers) starts.
    void handle(QTcpSocket *socket, const QByteArray &head);
    void finish(const QUrl &callbackURL);
    static void reply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &text);

    ProcessLauncher &m_launcher;
    QPointer<QTcpServer> m_server;
    QUrl m_redirectURI;
    QString m_state;
    Completion m_completion;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
