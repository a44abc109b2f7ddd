// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"
#include "updates/AppcastReader.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class DefaultsStore;
class ProcessLauncher;
class QNetworkAccessManager;
class QNetworkReply;
class UpdateDialogs;
class UpdateInstaller;

// The updater: reads the appcast once a day and when the user asks, offers newer releases through its
// dialogs and, when running as a writable AppImage, installs them and starts the new file.
class UpdaterController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    struct Dependencies {
        Clock &clock;
        // Holds the feed set from outside and the time of the last check.
        DefaultsStore &suite;
        QNetworkAccessManager &network;
        UpdateDialogs &dialogs;
        ProcessLauncher &launcher;
        QString currentVersion;
        QString appImagePath; // empty when not running as an AppImage
        QByteArray publicKey; // raw Ed25519 key that signs downloads
        // Runs just before the new release is started, so that it can take over what only one running
        // copy may hold (the single-instance socket).
        std::function<void()> beforeRelaunch = [] {};
    };

    static constexpr double checkInterval = 24 * 60 * 60;

    explicit UpdaterController(Dependencies dependencies, QObject *parent = nullptr);
    ~UpdaterController() override;
    Q_DISABLE_COPY_MOVE(UpdaterController)

    // The suite's feed when it sets one, else the built-in one; empty leaves the updater off.
    static QUrl feedURL(const DefaultsStore &suite);
    // The public key built in, decoded from base64.
    static QByteArray builtInPublicKey();

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // The user-initiated check; it reports "up to date" and errors, which the daily check keeps quiet.
    void checkForUpdates();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // The new release has been started; this process should end.
    void quitRequested();

private:
    enum class Trigger { automatic, user };

    void start();
    void scheduleNextCheck();
    void check(Trigger trigger);
    void handleFeed(QNetworkReply *reply, Trigger trigger);
    void offer(const AppcastItem &item);
    void installed(const QString &error);
    void setBusy(bool busy);

    Dependencies m_dependencies;
    QUrl m_feedURL;
    UpdateInstaller *m_installer;
    DelayedCall m_nextCheck;
    QPointer<QNetworkReply> m_feedReply;
    bool m_started = false;
    bool m_busy = false;
    bool m_canCheckForUpdates = false;
};
