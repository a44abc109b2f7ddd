// SPDX-License-Identifier: MIT
#pragma once

#include "updates/AppcastReader.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Replaces an AppImage with a downloaded release. The download goes to a hidden file in the same
// folder and takes the AppImage's place only after its length and signature hold, by one rename, so
// any failure leaves the installed file as it was.
class UpdateInstaller final : public QObject {
    Q_OBJECT

public:
    UpdateInstaller(QNetworkAccessManager &network, QString appImagePath, QByteArray publicKey,
                    QObject *parent = nullptr);
    ~UpdateInstaller() override;
    Q_DISABLE_COPY_MOVE(UpdateInstaller)

    // Whether the AppImage, its folder and the key allow an install at all.
    bool canInstall() const;
    void install(const AppcastItem &item);

signals:
    // `error` is empty when the new file is in place.
    void finished(const QString &error);

private:
    void receive();
    void complete();
    QString replaceAppImage();
    void finish(const QString &error);

    QNetworkAccessManager &m_network;
    QString m_appImagePath;
    QByteArray m_publicKey;
    AppcastItem m_item;
    std::unique_ptr<QTemporaryFile> m_file;
    QPointer<QNetworkReply> m_reply;
    qint64 m_received = 0;
    QString m_failure;
};
