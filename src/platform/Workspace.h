// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The desktop's view of running applications, and opening things in other applications.
class Workspace {
public:
    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Asks the window manager to bring the application's window to the front: the window recorded in
    // `application` when there is one (false once it is gone), else its topmost; false when it has none.
    virtual bool activate(const RunningApplication &application) = 0;
    // Whether the keyboard focus is in the application's recorded window, or in any window of its
    // process when none was recorded.
    virtual bool hasKeyboardFocus(const RunningApplication &application) = 0;
    // Shows, raises and activates this application's main window, ahead of whichever application is
    // in front. `startupID` is the start-up notification id the desktop gave a later start of the
    // application (DESKTOP_STARTUP_ID), its time the moment of the user's request; empty when none.
    virtual void activateMainWindow(const QByteArray &startupID) = 0;
    virtual bool isTerminated(const RunningApplication &application) = 0;
    virtual bool openURL(const QUrl &url) = 0;
    virtual void revealFile(const QString &path) = 0;
};
