// SPDX-License-Identifier: MIT
#include "platform/linux/X11Workspace.h"

#include "platform/PrivacySettingsOpener.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Windows.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

// Destroying the token erases its handler by id, so the token must not outlive the workspace it
// refers to.
class X11Workspace::ActivationToken final : public ApplicationActivations::Token {
public:
    ActivationToken(X11Workspace &owner, int id)
        : m_owner(owner)
        , m_id(id) {}
    ~ActivationToken() override { m_owner.m_observers.erase(m_id); }

private:
    X11Workspace &m_owner;
    int m_id;
};

X11Workspace::X11Workspace(X11Connection &connection, PrivacySettingsOpener &privacySettings)
    : m_connection(connection)
    , m_privacySettings(privacySettings) {
    // Registering as a listener routes the connection's events to handleEvent until the destructor
    // removes it.
    m_connection.addListener(this);
}

X11Workspace::~X11Workspace() {
    m_connection.removeListener(this);
}

std::unique_ptr<ApplicationActivations::Token>
X11Workspace::observeActivations(std::function<void(const RunningApplication &)> handler) {
    // The root selection runs once per connection generation, so a reconnected server gets
    // PropertyChange selected again. If the connection is down, the handler is still stored, but
    // the selection waits for a later call. Reading the current active window here keeps that
    // window from being reported as an activation by the first notify.
    if (m_connection.ensureConnected() && m_observedGeneration != m_connection.generation()) {
        // The property changes stay selected for the connection's life; other users of the connection
        // select nothing on the root window through the core event mask.
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection.connection(), m_connection.root(), XCB_CW_EVENT_MASK,
                                     &mask);
        m_connection.flush();
        m_observedGeneration = m_connection.generation();
        m_lastActiveWindow = X11Windows(m_connection).activeWindow();
    }
    // Ids only grow, so an erased id is never handed out again.
    const int id = m_nextObserver++;
    m_observers[id] = std::move(handler);
    return std::make_unique<ActivationToken>(*this, id);
}

void X11Workspace::handleEvent(const xcb_generic_event_t *event) {
    // Masking 0x7F clears the sent-event bit, so notifies delivered through SendEvent count as
    // well.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY || m_observers.empty())
        return;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    if (notify->window != m_connection.root() || notify->atom != m_connection.atom("_NET_ACTIVE_WINDOW"))
        return;
    // The property is read again rather than taken from the notify, which carries no value.
    const xcb_window_t window = X11Windows(m_connection).activeWindow();
    // The window manager rewrites the property for focus changes inside one window as well.
    if (window == m_lastActiveWindow || window == XCB_WINDOW_NONE) {
        m_lastActiveWindow = window;
        return;
    }
    m_lastActiveWindow = window;
    const auto activated = application(window);
    if (!activated)
        return;
    // A copy is iterated because a handler may destroy its token, which erases from m_observers
    // while the loop runs.
    const auto observers = m_observers;
    for (const auto &[id, observer] : observers)
        observer(*activated);
}

// Never empty in practice: an unknown owner leaves processId at 0, and an empty class name leaves
// bundleIdentifier and name at their defaults. The class name is the second WM_CLASS string.
std::optional<RunningApplication> X11Workspace::application(xcb_window_t window) {
    X11Windows windows(m_connection);
    RunningApplication application;
    application.processId = windows.processId(window);
    application.window = window;
    const QString className = windows.windowClass(window).value(1);
    if (!className.isEmpty()) {
        application.bundleIdentifier = className;
        application.name = className;
    }
    return application;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    if (!m_connection.ensureConnected())
        return std::nullopt;
    const xcb_window_t window = X11Windows(m_connection).activeWindow();
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    return application(window);
}

bool X11Workspace::activate(const RunningApplication &target) {
    if ((target.processId <= 0 && target.window == 0) || !m_connection.ensureConnected())
        return false;
    X11Windows windows(m_connection);
    // Each candidate in the process branch costs a processId lookup, which is one or two round
    // trips.
    const QList<xcb_window_t> stacking = windows.windowList("_NET_CLIENT_LIST_STACKING");
    xcb_window_t window = XCB_WINDOW_NONE;
    if (target.window != 0) {
        // Exactly the recorded window, while the window manager still manages it.
        if (stacking.contains(xcb_window_t(target.window)))
            window = xcb_window_t(target.window);
    } else {
        // The topmost window of the process: the stacking list runs from bottom to top.
        for (auto it = stacking.crbegin(); it != stacking.crend() && window == XCB_WINDOW_NONE; ++it) {
            // Because the walk goes top to bottom, with stacking [a, b, c] and both b and c owned
            // by the process, c is chosen.
            if (windows.processId(*it) == target.processId)
                window = *it;
        }
    }
    if (window == XCB_WINDOW_NONE)
        return false;
    requestActivation(window);
    return true;
}

bool X11Workspace::hasKeyboardFocus(const RunningApplication &application) {
    if (!m_connection.ensureConnected())
        return false;
    X11Windows windows(m_connection);
    return windows.focusBelongsTo(windows.focusWindow(), application);
}

void X11Workspace::setMainWindow(QWindow *window) {
    m_mainWindow = window;
}

void X11Workspace::activateMainWindow(const QByteArray &startupID) {
    if (!m_mainWindow)
        return;
    // A minimized window is restored with showNormal, because show alone would leave it iconified.
    if (m_mainWindow->windowStates() & Qt::WindowMinimized)
        m_mainWindow->showNormal();
    else
        m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
    // Qt asks as an application, which focus-stealing prevention may refuse while another one is in front.
    if (m_connection.ensureConnected())
        requestActivation(xcb_window_t(m_mainWindow->winId()), startupTime(startupID));
}

xcb_timestamp_t X11Workspace::startupTime(const QByteArray &startupID) {
    // lastIndexOf makes the final "_TIME" decide. In "app_TIME12345" the marker sits five
    // characters before "12345", which parses to 12345. A non-numeric tail gives XCB_CURRENT_TIME.
    const qsizetype marker = startupID.lastIndexOf("_TIME");
    if (marker < 0)
        return XCB_CURRENT_TIME;
    bool ok = false;
    const uint time = startupID.mid(marker + 5).toUInt(&ok);
    return ok ? xcb_timestamp_t(time) : XCB_CURRENT_TIME;
}

void X11Workspace::requestActivation(xcb_window_t window, xcb_timestamp_t time) {
    // EWMH _NET_ACTIVE_WINDOW request; source 2 says a pager asks, which window managers honour
    // without focus-stealing prevention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = time;
    // The third value names the window active at the moment of the request.
    message.data.data32[2] = X11Windows(m_connection).activeWindow();
    // Sent to the root with the substructure masks so that the window manager, which selects them,
    // receives the request. The flush makes it go out at once.
    xcb_send_event(m_connection.connection(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    m_connection.flush();
}

bool X11Workspace::isTerminated(const RunningApplication &application) {
    const pid_t pid = pid_t(application.processId);
    // A process id of zero or less counts as terminated.
    if (pid <= 0)
        return true;
    // A pidfd that opens proves the process exists and is closed straight away. ESRCH proves it is
    // gone, and any other error falls back to kill.
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        close(int(fd));
        return false;
    }
    if (errno == ESRCH)
        return true;
    // No pidfd (older kernel): signal 0 only checks that the process exists.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

bool X11Workspace::openURL(const QUrl &url) {
    // Only this exact scheme goes to the privacy settings. Everything else goes to the desktop's
    // URL handler.
    if (url.scheme() == u"x-apple.systempreferences")
        return m_privacySettings.openPrivacyPane(url);
    return QDesktopServices::openUrl(url);
}

void X11Workspace::revealFile(const QString &path) {
    // Opens the folder that contains the file, not the file itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
