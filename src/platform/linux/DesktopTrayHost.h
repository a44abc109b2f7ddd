// SPDX-License-Identifier: MIT
#pragma once

#include "platform/TrayHost.h"

#include <QByteArray>
#include <xcb/xcb.h>

// A tray on a Linux desktop: a StatusNotifierWatcher on the session bus with a host registered (KDE,
// GNOME with the AppIndicator extension), or an XEmbed system tray owning its selection on the X screen.
class DesktopTrayHost final : public TrayHost {
public:
    DesktopTrayHost();
    ~DesktopTrayHost() override;
    Q_DISABLE_COPY_MOVE(DesktopTrayHost)

    bool isAvailable() override;

private:
    bool hasStatusNotifierHost() const;
    bool hasXEmbedTray();

    xcb_connection_t *m_connection = nullptr;
    QByteArray m_selection;
};
