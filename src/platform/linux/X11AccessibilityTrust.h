// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AccessibilityTrust.h"

#include <QObject>
#include <QVariantMap>

class X11Connection;

// Trusted in an X11 session whose display has XInput 2 (watching keys) and XTest (posting keys), with
// desktop accessibility switched on (org.a11y.Status IsEnabled, which reading other applications
// needs). That switch is followed through its change notifications, so a check never waits for the
// bus. A Wayland session is never trusted: its X display is XWayland, where global keys only follow
// X11 windows. The switch is read once, waiting for the bus, when the trust is made.
class X11AccessibilityTrust final : public QObject, public AccessibilityTrust {
    Q_OBJECT

public:
    explicit X11AccessibilityTrust(X11Connection &connection, QObject *parent = nullptr);

    // The prompt switches desktop accessibility on when it is off, without waiting for the bus; the switch
    // shows in a later check, once its change notification has arrived.
    bool isTrusted(bool prompt) override;

private slots:
    void statusChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void readStatus();

    X11Connection &m_connection;
    const bool m_wayland;
    bool m_waylandReported = false;
    bool m_accessibilityEnabled = false;
};
