// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QList>
#include <QStringList>
#include <xcb/xcb.h>

class X11Connection;

// Questions about other clients' windows: the active and the focused window (EWMH, core protocol), the
// process that owns a window and its WM_CLASS (ICCCM).
class X11Windows final {
public:
    explicit X11Windows(X11Connection &connection);

    xcb_window_t activeWindow();
    // The window with the keyboard focus; none when the focus is None or PointerRoot.
    xcb_window_t focusWindow();
    QList<xcb_window_t> windowList(const char *property);
    // 0 when the owner is unknown.
    qint64 processId(xcb_window_t window);
    // Whether `focus` is the application's recorded window or inside it (a client may focus a child of its
    // top-level window); without a recorded window, whether it belongs to the application's process.
    bool focusBelongsTo(xcb_window_t focus, const RunningApplication &application);
    // The instance and the class name of the window, or of the nearest ancestor that has them (the
    // focus may rest on a child window of a client's top-level window).
    QStringList windowClass(xcb_window_t window);

private:
    // The parent window; none for a top-level window (its parent is the root) or when it is gone.
    xcb_window_t parent(xcb_window_t window);

    X11Connection &m_connection;
};
