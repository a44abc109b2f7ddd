// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MotionPreference.h"

#include <QObject>

class QDBusVariant;

// GNOME's "enable-animations" switch as the XDG settings portal publishes it. Read once at
// construction and then followed through the portal's change signal, so that asking costs nothing.
// Without a portal, or on a desktop that does not publish the key, motion is not reduced.
class PortalMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT

public:
    explicit PortalMotionPreference(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PortalMotionPreference)

    bool reduceMotion() const override { return m_reduceMotion; }

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &enableAnimations);

    bool m_reduceMotion = false;
};
