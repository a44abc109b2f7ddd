// SPDX-License-Identifier: MIT
#include "platform/linux/LoopbackWebAuthentication.h"

#include "platform/ProcessLauncher.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// Both the advertised redirect URI and the path a request must carry are built from this one
// value.
const QString redirectPath = QStringLiteral("/oauth2redirect");
// A browser's request for the redirect is well under this; anything longer is not one.
constexpr qsizetype maxRequestHead = 16 * 1024;

QString stateOf(const QUrl &url) {
    // Empty when the query has no state item, which start treats as a failed attempt.
    return QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}

} // namespace

LoopbackWebAuthentication::LoopbackWebAuthentication(ProcessLauncher &launcher, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher) {}

LoopbackWebAuthentication::~LoopbackWebAuthentication() {
    cancel();
}

QUrl LoopbackWebAuthentication::prepare() {
    // A new attempt first drops any earlier listener, pending completion and open sockets.
    cancel();
    auto *server = new QTcpServer(this);
    // Loopback only: the redirect never leaves this machine.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        // An empty URL tells the caller that no redirect URI could be made.
        return {};
    }
    connect(server, &QTcpServer::newConnection, this, &LoopbackWebAuthentication::accept);
    m_server = server;
    m_redirectURI = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server->serverPort()).arg(redirectPath));
    return m_redirectURI;
}

bool LoopbackWebAuthentication::start(const QUrl &url, Completion completion) {
    m_state = stateOf(url);
    // start needs a successful prepare first; a URL without state, or xdg-open failing to launch,
    // tears the attempt down and returns false.
    if (!m_server || m_state.isEmpty() ||
        !m_launcher.start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)})) {
        cancel();
        return false;
    }
    // The completion is stored only after the browser launched, so a failed start never calls it.
    m_completion = std::move(completion);
    return true;
}

void LoopbackWebAuthentication::cancel() {
    // With the completion cleared, a redirect still in flight is answered 400 and calls nothing.
    m_completion = nullptr;
    if (m_server)
        delete m_server.data();
    // Aborting a socket runs its disconnection handler, which edits the table.
    const QList<QTcpSocket *> waiting = m_buffers.keys();
    for (QTcpSocket *socket : waiting)
        socket->abort();
}

void LoopbackWebAuthentication::accept() {
    // newConnection may signal once for several connections, so every pending one is taken here.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // The socket outlives the listener, which closes after the redirect.
        socket->setParent(this);
        // An empty buffer marks a socket still waiting for its request head; readFrom ignores
        // sockets that are not in the table.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackWebAuthentication::readFrom(QTcpSocket *socket) {
    // A socket already answered is out of the table, so any further data from it is ignored.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Only the head is used; whatever follows the blank line is discarded.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Without a blank line yet, more data may still arrive; the request is given up only past
        // 16 KiB.
        if (buffer.size() > maxRequestHead) {
            m_buffers.remove(socket);
            reply(socket, 431, "Request Header Fields Too Large", "Request too large.\n");
        }
        return;
    }
    const QByteArray head = buffer.left(headEnd);
    // Removing the entry before handling ensures each socket is answered once.
    m_buffers.remove(socket);
    handle(socket, head);
}

void LoopbackWebAuthentication::handle(QTcpSocket *socket, const QByteArray &head) {
    // "GET /oauth2redirect?state=abc&code=xyz HTTP/1.1" splits into method, target and version; a
    // line of any other shape leaves the target invalid.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl target =
        requestLine.size() == 3 ? QUrl(QString::fromLatin1(requestLine[1]), QUrl::StrictMode) : QUrl();
    // Only a path-only target is accepted, so an absolute-form request that names a host is
    // refused.
    const bool isRedirect = requestLine.value(0) == "GET" && target.isValid() && target.isRelative() &&
                            target.path() == redirectPath && target.host().isEmpty();
    // Any local process can call the address: only the browser's return carries the attempt's state.
    if (!isRedirect || !m_completion || stateOf(target) != m_state) {
        reply(socket, 400, "Bad Request", "Bad request.\n");
        return;
    }
    // The callback keeps the advertised scheme, host and port and takes the browser's query
    // unchanged, for example its code and state.
    QUrl callbackURL = m_redirectURI;
    callbackURL.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // The browser receives its answer before the completion runs.
    reply(socket, 200, "OK",
          "Quillora received your Google sign-in. You can close this tab and return to Quillora.\n");
    finish(callbackURL);
}

void LoopbackWebAuthentication::finish(const QUrl &callbackURL) {
    // Clearing the stored completion before calling it means a second redirect finds none and gets
    // a 400.
    const Completion completion = std::exchange(m_completion, nullptr);
    // One redirect per attempt: nothing listens any longer.
    if (m_server)
        delete m_server.data();
    completion(Outcome{callbackURL, false, {}});
}

void LoopbackWebAuthentication::reply(QTcpSocket *socket, int status, const QByteArray &reason,
                                      const QByteArray &text) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n";
    // Content-Length counts the body's bytes, which are UTF-8 as the header above declares.
    response += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
    socket->write(response);
    // Closes once the response has been written; the disconnected handler then removes the socket
    // and deletes it.
    socket->disconnectFromHost();
}
