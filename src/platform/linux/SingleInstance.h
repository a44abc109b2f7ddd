// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running copy per user: two would both listen to the keyboard and paste twice. The first start
// holds a lock file and listens on a local socket in a private folder; a later start hands "reopen" to it,
// with the start-up notification id the desktop gave it, and ends. The lock is per user because the folder
// is: $XDG_RUNTIME_DIR, else a folder of our own in the temporary directory, either used only when owned by
// the user and closed to everyone else.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // This process holds the lock; reopenRequested reports later starts.
        primary,
        // The running copy took the request; this process should end.
        handedOver,
        // No private folder, or a running copy that never answered.
        failed,
    };

    // `folder` as chosen by privateFolder().
    explicit SingleInstance(QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // $XDG_RUNTIME_DIR when it is private, else <temp>/quillora-<uid>, created 0700 when missing.
    // Nothing when neither is a directory of the user's that no one else may enter.
    static std::optional<QString> privateFolder();
    // Whether `path` is a directory (not a link) owned by the user, with no access for group and others.
    static bool isPrivateFolder(const QString &path);

    // Takes the lock (a lock left by a crashed copy included) or hands "reopen" to the copy holding it,
    // with `startupID` when it is a valid one. Waits up to `seconds` for a copy that is starting or
    // quitting at the same time.
    Outcome start(const QByteArray &startupID = {}, double seconds = 10.0);
    // Gives up lock and socket, so that a copy started now becomes the running one. Called at the very
    // start of quitting; idempotent.
    void release();
    bool isPrimary() const;

    static constexpr qsizetype maximumMessageSize = 256;

signals:
    // `startupID` is the later start's start-up notification id; empty when it had none.
    void reopenRequested(const QByteArray &startupID);

private:
    bool listen();
    bool handOver(const QByteArray &startupID);
    void accept();
    void readMessage(QLocalSocket *socket);

    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
