// SPDX-License-Identifier: MIT
#include "updates/UpdateInstaller.h"

#include "updates/UpdateSecurity.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reported when the byte count at the end differs from the feed's length.
const QString incomplete = QStringLiteral("The downloaded update is incomplete.");

QString writeFailure(const QString &reason) {
    return QStringLiteral("The update could not be saved: %1").arg(reason);
}

// Syncing the folder makes the rename's directory entry durable. It returns false if the open or
// the fsync fails.
bool syncFolder(const QString &folder) {
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

} // namespace

UpdateInstaller::UpdateInstaller(QNetworkAccessManager &network, QString appImagePath, QByteArray publicKey,
                                 QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_appImagePath(std::move(appImagePath))
    , m_publicKey(std::move(publicKey)) {}

UpdateInstaller::~UpdateInstaller() {
    // An abort finishes the reply at once: disconnected first, so that no result is reported from here.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

// Write access is needed on both the file and its folder, because the download is created in the
// folder and renamed over the file. Ed25519 public keys are 32 bytes.
bool UpdateInstaller::canInstall() const {
    if (m_appImagePath.isEmpty() || m_publicKey.size() != 32)
        return false;
    const QFileInfo file(m_appImagePath);
    return file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

// State is reset on every call. A check that fails before the download reports through finish, so
// finished is emitted before install returns. The temporary file sits beside the AppImage, so the
// final rename stays within one filesystem. For example, /opt/App.AppImage gives
// /opt/.App.AppImage.update-XXXXXX, with the X's replaced.
void UpdateInstaller::install(const AppcastItem &item) {
    m_item = item;
    m_received = 0;
    m_failure.clear();
    if (!isTrustedUpdateURL(item.url))
        return finish(QStringLiteral("The update is not offered over HTTPS."));
    // The length must be positive because it caps the download. Ed25519 signatures are 64 bytes.
    if (item.length <= 0 || item.signature.size() != 64)
        return finish(QStringLiteral("The update feed is malformed."));
    const QFileInfo target(m_appImagePath);
    m_file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                              target.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!m_file->open())
        return finish(writeFailure(m_file->errorString()));
    QNetworkRequest request(item.url);
    request.setTransferTimeout(60'000);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateInstaller::receive);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateInstaller::complete);
}

// The buffer is drained even after a failure, and the extra bytes are discarded. For example, with
// length 1000, 900 bytes received and a 200-byte chunk, 1100 exceeds the length: the download
// fails and the chunk is not written.
void UpdateInstaller::receive() {
    const QByteArray bytes = m_reply->readAll();
    if (!m_failure.isEmpty())
        return;
    if (m_received + bytes.size() > m_item.length)
        m_failure = QStringLiteral("The downloaded update is larger than the feed says.");
    else if (m_file->write(bytes) != bytes.size())
        m_failure = writeFailure(m_file->errorString());
    m_received += bytes.size();
    if (!m_failure.isEmpty())
        m_reply->abort();
}

// Runs inside the reply's own signal, so the reply is deleted later. The first failure wins,
// checked in this order: this class's own failure, the network error, then a length mismatch. Only
// when all three pass is the file verified and moved.
void UpdateInstaller::complete() {
    m_reply->deleteLater();
    if (m_failure.isEmpty() && m_reply->error() != QNetworkReply::NoError)
        m_failure = QStringLiteral("The update could not be downloaded: %1").arg(m_reply->errorString());
    if (m_failure.isEmpty() && m_received != m_item.length)
        m_failure = incomplete;
    finish(m_failure.isEmpty() ? replaceAppImage() : m_failure);
}

// The data is flushed and synced before the check, so the bytes verified are the ones already on
// disk. Mapping exactly m_received bytes verifies the whole download.
QString UpdateInstaller::replaceAppImage() {
    if (!m_file->flush() || ::fsync(m_file->handle()) != 0)
        return writeFailure(QString::fromLocal8Bit(std::strerror(errno)));
    const uchar *data = m_file->map(0, m_received);
    if (!data)
        return writeFailure(m_file->errorString());
    const bool signedByUs = verifyUpdateSignature(m_publicKey, m_item.signature, data, m_received);
    m_file->unmap(const_cast<uchar *>(data));
    if (!signedByUs)
        return QStringLiteral("The downloaded update is not signed by Quillora's key.");
    if (!m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther))
        return writeFailure(m_file->errorString());
    // rename(2) replaces the AppImage in one step; QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(m_file->fileName()).constData(),
                    QFile::encodeName(m_appImagePath).constData()) != 0)
        return writeFailure(QString::fromLocal8Bit(std::strerror(errno)));
    // The file now lives under the AppImage's name, so the temporary file is no longer removed
    // when it is destroyed.
    m_file->setAutoRemove(false);
    // The result is ignored: the rename has already happened, so the install counts as done.
    syncFolder(QFileInfo(m_appImagePath).absolutePath());
    return {};
}

// Resetting the file deletes the partial download on every failure path, since only success turns
// off auto-removal. The signal comes last, so a listener may start another install.
void UpdateInstaller::finish(const QString &error) {
    m_file.reset();
    emit finished(error);
}
