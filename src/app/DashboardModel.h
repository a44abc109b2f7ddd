// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActivityStats.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>

class AuthManager;
class KeychainStore;
class LaunchAtLoginController;
class MacPermissions;
class SharedConfig;

// What the dashboard shows and what its buttons do: the header status, the activity figures, the
// system card's rules, the account row and the footer. Every value is read afresh from its source.
class DashboardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool launchAtLoginOn READ launchAtLoginOn NOTIFY changed)
    Q_PROPERTY(bool launchAtLoginToggleEnabled READ launchAtLoginToggleEnabled NOTIFY changed)
    Q_PROPERTY(QString loginItemStatusText READ loginItemStatusText NOTIFY changed)
    Q_PROPERTY(bool showsOpenLoginItems READ showsOpenLoginItems NOTIFY changed)
    Q_PROPERTY(bool showsPermissionRows READ showsPermissionRows NOTIFY changed)
    Q_PROPERTY(bool showsAccountRow READ showsAccountRow NOTIFY changed)
    Q_PROPERTY(QString accountText READ accountText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText CONSTANT)

public:
    struct Sources {
        LaunchAtLoginController &launchAtLogin;
        MacPermissions &permissions;
        AuthManager &auth;
        const SharedConfig &config;
        const KeychainStore &keychain;
        std::function<bool()> isRecording;
        // The session client's sign-out (server logout of the old token included).
        std::function<void()> signOutSession;
        std::function<void()> restartOnboarding;
        std::function<void()> openLoginItems;
        QString versionText;
        QLocale locale;
    };

    explicit DashboardModel(Sources sources, QObject *parent = nullptr);

    bool isRecording() const { return m_sources.isRecording(); }
    QString statusText() const;
    QString statusSymbol() const;
    QList<ActivityStats::Cell> statCells() const;

    bool launchAtLoginOn() const;
    bool launchAtLoginToggleEnabled() const;
    QString loginItemStatusText() const;
    bool showsOpenLoginItems() const;
    bool showsPermissionRows() const;
    bool micGranted() const;
    bool accessibilityGranted() const;

    bool showsAccountRow() const;
    QString accountText() const;
    QString footerText() const { return QStringLiteral("Quillora ") + m_sources.versionText; }

public slots:
    // Each time the page comes on screen.
    void pageShown();
    void setLaunchAtLogin(bool enabled);
    void openLoginItems() { m_sources.openLoginItems(); }
    void signOut();
    void openSetupAgain() { m_sources.restartOnboarding(); }
    // The coordinator changed (a recording, new counts, a session change).
    void reload() { emit changed(); }

signals:
    void changed();

private:
    Sources m_sources;
};
