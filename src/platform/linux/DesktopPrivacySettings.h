// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PrivacySettingsOpener.h"

#include <QStringList>

class ProcessLauncher;

// The settings program of GNOME or KDE Plasma at the page closest to the requested privacy pane;
// nothing on other desktops.
class DesktopPrivacySettings final : public PrivacySettingsOpener {
public:
    // `desktops` as listed by XDG_CURRENT_DESKTOP.
    DesktopPrivacySettings(ProcessLauncher &launcher, QStringList desktops);

    static QStringList currentDesktops();

    bool openPrivacyPane(const QUrl &url) override;

private:
    ProcessLauncher &m_launcher;
    QStringList m_desktops;
};
