// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class AppState;
class MacPermissions;

// What the permissions page shows and does: its two rows, the texts of its variant, the help block and
// the enabling of the returning user's button. While the page is on screen the flags are re-read once
// a second on the platform clock. (When the application becomes active the coordinator re-reads them.)
class PermissionsStepModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReturningUser READ isReturningUser CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY changed)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool showsHelp READ showsHelp NOTIFY changed)
    Q_PROPERTY(bool showsAccessibilityHelp READ showsAccessibilityHelp NOTIFY changed)

public:
    static constexpr double refreshInterval = 1.0;

    enum class Permission { microphone, accessibility };
    struct Row {
        Permission permission;
        QString icon;
        QString title;
        QString detail;
    };

    // `refreshPermissions` re-reads both flags (the coordinator's operation, which also notes a lost
    // permission); `continueToDashboard` is the returning user's way out.
    PermissionsStepModel(MacPermissions &permissions, Clock &clock, std::function<void()> refreshPermissions,
                         std::function<void()> continueToDashboard, bool isReturningUser,
                         QObject *parent = nullptr);
    // Over the coordinator's permissions and operations.
    PermissionsStepModel(AppState &state, Clock &clock, bool isReturningUser, QObject *parent = nullptr);
    ~PermissionsStepModel() override;
    Q_DISABLE_COPY_MOVE(PermissionsStepModel)

    static const QList<Row> &rows();

    bool isReturningUser() const { return m_returningUser; }
    QString title() const;
    QString subtitle() const;
    bool micGranted() const;
    bool accessibilityGranted() const;
    bool isGranted(Permission permission) const;
    // Both permissions are held: the returning user's "Continue to dashboard" is enabled.
    bool canContinue() const;
    bool showsHelp() const { return !canContinue(); }
    bool showsAccessibilityHelp() const { return !accessibilityGranted(); }
    bool isShown() const { return m_shown; }

    void pageShown();
    void pageHidden();
    void recheck();
    void grant(Permission permission);
    void continueToDashboard();

signals:
    void changed();

private:
    void scheduleTick();

    MacPermissions &m_permissions;
    Clock &m_clock;
    std::function<void()> m_refreshPermissions;
    std::function<void()> m_continueToDashboard;
    const bool m_returningUser;
    bool m_shown = false;
    double m_timerStart = 0;
    quint64 m_ticks = 0;
    DelayedCall m_tick;
};
