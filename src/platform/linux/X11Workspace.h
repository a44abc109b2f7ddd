// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationActivations.h"
#include "platform/Workspace.h"
#include "platform/linux/X11Connection.h"

#include <QPointer>
#include <QWindow>
#include <map>
#include <xcb/xcb.h>

class PrivacySettingsOpener;

// The running applications as an EWMH window manager describes them: the active window
// (_NET_ACTIVE_WINDOW), its process (X-Resource, else _NET_WM_PID) and its WM_CLASS. Activations are the
// changes of the root window's _NET_ACTIVE_WINDOW property.
class X11Workspace final : public Workspace, public ApplicationActivations, private X11Connection::Listener {
public:
    // System-settings addresses ("x-apple.systempreferences:...") go to `privacySettings`.
    X11Workspace(X11Connection &connection, PrivacySettingsOpener &privacySettings);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace &) = delete;
    X11Workspace &operator=(const X11Workspace &) = delete;

    std::optional<RunningApplication> frontmostApplication() override;
    bool activate(const RunningApplication &application) override;
    bool hasKeyboardFocus(const RunningApplication &application) override;
    // The window `activateMainWindow` brings forward; the entry point sets it once the window exists.
    void setMainWindow(QWindow *window);
    void activateMainWindow(const QByteArray &startupID) override;
    // The X server time at the end of a start-up notification id ("..._TIME<time>"), else 0 (no time).
    static xcb_timestamp_t startupTime(const QByteArray &startupID);
    bool isTerminated(const RunningApplication &application) override;
    bool openURL(const QUrl &url) override;
    void revealFile(const QString &path) override;
    std::unique_ptr<Token>
    observeActivations(std::function<void(const RunningApplication &)> handler) override;

private:
    class ActivationToken;
    std::optional<RunningApplication> application(xcb_window_t window);
    void requestActivation(xcb_window_t window, xcb_timestamp_t time = XCB_CURRENT_TIME);
    void handleEvent(const xcb_generic_event_t *event) override;

    X11Connection &m_connection;
    PrivacySettingsOpener &m_privacySettings;
    QPointer<QWindow> m_mainWindow;
    int m_nextObserver = 0;
    std::map<int, std::function<void(const RunningApplication &)>> m_observers;
    // The connection on which the root window's property changes are selected.
    quint64 m_observedGeneration = 0;
    xcb_window_t m_lastActiveWindow = XCB_WINDOW_NONE;
};
