// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QtGlobal>
#include <optional>

// What a floating panel needs of the window system beyond a toolkit window: to stay above other
// windows on every desktop without a taskbar entry, to know whether translucency is composited, and
// to hand the keyboard focus back to the window that had it. Windows are native identifiers.
class FloatingWindows {
public:
    virtual ~FloatingWindows() = default;

    // Before `window` is shown: above others, on all desktops, not in taskbars or pagers.
    virtual void makeFloating(quint64 window) = 0;
    // Whether a compositing manager draws translucent windows.
    virtual bool isCompositing() = 0;
    // The window that has the desktop's focus, 0 when none.
    virtual quint64 activeWindow() = 0;
    // Where the user works, in the desktop's pixels: the centre of the window that has the focus, or the
    // pointer when no window has it; none when neither can be read.
    virtual std::optional<QPoint> focusPoint() = 0;
    virtual void activate(quint64 window) = 0;
};
