// SPDX-License-Identifier: MIT
#include "platform/linux/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "app.quillora.instance")

const QByteArray reopenMessage = QByteArrayLiteral("reopen");
// Start-up notification ids are printable ASCII without spaces; a longer one is not passed on.
constexpr qsizetype maximumStartupIDSize = 200;
const QByteArray acceptedReply = QByteArrayLiteral("ok\n");
// A client that connects and says nothing is dropped after this long.
constexpr int messageTimeoutMs = 2000;
constexpr int retryDelayMs = 50;

// The local socket's peer runs as the same user: the folder's mode already says so, the check keeps it
// true where the folder's permissions are not enforced (root, other file systems).
bool peerIsUser(const QLocalSocket &socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == geteuid();
}

bool isStartupID(const QByteArray &id) {
    return !id.isEmpty() && id.size() <= maximumStartupIDSize &&
           std::all_of(id.cbegin(), id.cend(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The id of a line "reopen\n" (empty) or "reopen <startup id>\n"; nothing for any other line.
std::optional<QByteArray> reopenStartupID(const QByteArray &line) {
    if (!line.endsWith('\n'))
        return std::nullopt;
    const QByteArray body = line.chopped(1);
    if (body == reopenMessage)
        return QByteArray();
    const QByteArray id = body.mid(reopenMessage.size() + 1);
    if (body.startsWith(reopenMessage + ' ') && isStartupID(id))
        return id;
    return std::nullopt;
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_lock(m_folder + QStringLiteral("/quillora.lock")) {
    // Only a lock whose process is gone is stale: a copy may run for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::isPrivateFolder(const QString &path) {
    struct stat info {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> SingleInstance::privateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/quillora-") + QString::number(geteuid());
    // mkdir fails on an existing path; whatever is there is used only when it passes the check.
    mkdir(QFile::encodeName(fallback).constData(), 0700);
    if (isPrivateFolder(fallback))
        return fallback;
    qCWarning(lcInstance) << "no private folder for the instance lock:" << runtime << fallback;
    return std::nullopt;
}

SingleInstance::Outcome SingleInstance::start(const QByteArray &startupID, double seconds) {
    if (!isPrivateFolder(m_folder))
        return Outcome::failed;
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    for (;;) {
        if (m_lock.tryLock(0)) {
            if (!listen()) {
                m_lock.unlock();
                return Outcome::failed;
            }
            m_primary = true;
            return Outcome::primary;
        }
        if (handOver(startupID))
            return Outcome::handedOver;
        // The lock's holder is starting (not listening yet) or quitting (lock not given up yet).
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "a running copy holds" << m_lock.error() << "but does not answer";
            return Outcome::failed;
        }
        QThread::msleep(retryDelayMs);
    }
}

bool SingleInstance::listen() {
    const QString name = m_folder + QStringLiteral("/quillora.socket");
    // A socket file left by a crashed copy; we hold the lock, so no live copy listens there.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        qCWarning(lcInstance) << "cannot listen on" << name << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::handOver(const QByteArray &startupID) {
    QLocalSocket socket;
    socket.connectToServer(m_folder + QStringLiteral("/quillora.socket"));
    if (!socket.waitForConnected(messageTimeoutMs) || !peerIsUser(socket))
        return false;
    socket.write(reopenMessage + (isStartupID(startupID) ? ' ' + startupID : QByteArray()) + '\n');
    if (!socket.waitForBytesWritten(messageTimeoutMs))
        return false;
    // The reply says the copy will show itself; a copy that is quitting closes without one.
    while (socket.bytesAvailable() < acceptedReply.size()) {
        if (!socket.waitForReadyRead(messageTimeoutMs))
            return false;
    }
    return socket.read(acceptedReply.size()) == acceptedReply;
}

void SingleInstance::accept() {
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsUser(*socket)) {
            socket->abort();
            continue;
        }
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(messageTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket) {
    if (socket->bytesAvailable() > maximumMessageSize) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine())
        return;
    const std::optional<QByteArray> startupID = reopenStartupID(socket->readLine(maximumMessageSize + 1));
    if (!startupID || !m_primary) {
        socket->abort();
        return;
    }
    socket->write(acceptedReply);
    socket->disconnectFromServer();
    emit reopenRequested(*startupID);
}

void SingleInstance::release() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_primary) {
        m_lock.unlock();
        m_primary = false;
    }
}

bool SingleInstance::isPrimary() const {
    return m_primary;
}
