// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// The floating window that shows the overlay card, as the overlay controller drives it. It never
// activates anything when shown; only a click into its editor makes it the key window.
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    // Lays the content out at once, so that the first presentation does not have to.
    virtual void layoutContent() = 0;
    virtual void setClickThrough(bool clickThrough) = 0;
    virtual void setContentSize(const QSize &size) = 0;
    virtual QSize contentSize() const = 0;
    // The primary screen's area without panels and docks, in logical pixels; none without a screen.
    virtual std::optional<QRect> availableScreenArea() const = 0;
    virtual void moveTo(const QPoint &topLeft) = 0;
    // Shows the panel above other windows without taking the focus; with `flush` the first frame is
    // on screen when this returns.
    virtual void orderFront(bool flush) = 0;
    // Takes the panel off screen; the focus it held goes back to the window that had it before.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual void clearFocusedView() = 0;
    // Empties every live transcript editor, with its undo history, caret and scroll position.
    virtual void clearLiveText() = 0;
};
