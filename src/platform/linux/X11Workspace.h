// SPDX-License-Identifier: MIT
#pragma once

#include "Workspace.h"

#include <QPointer>
#include <QWindow>
#include <xcb/xcb.h>

class PrivacySettingsOpener;
class X11Connection;

// The running applications as an EWMH window manager describes them: the active window
// (_NET_ACTIVE_WINDOW), its process (X-Resource, else _NET_WM_PID) and its WM_CLASS.
class X11Workspace final : public Workspace {
public:
    // System-settings addresses ("x-apple.systempreferences:...") go to `privacySettings`.
    X11Workspace(X11Connection &connection, PrivacySettingsOpener &privacySettings);

    std::optional<RunningApplication> frontmostApplication() override;
    bool activate(const RunningApplication &application) override;
    // The window `activateMainWindow` brings forward; the entry point sets it once the window exists.
    void setMainWindow(QWindow *window);
    void activateMainWindow() override;
    bool isTerminated(const RunningApplication &application) override;
    bool openURL(const QUrl &url) override;
    void revealFile(const QString &path) override;

private:
    std::optional<RunningApplication> application(xcb_window_t window);
    void requestActivation(xcb_window_t window);

    X11Connection &m_connection;
    PrivacySettingsOpener &m_privacySettings;
    QPointer<QWindow> m_mainWindow;
};
