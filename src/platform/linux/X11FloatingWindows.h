// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FloatingWindows.h"

class X11Connection;

// EWMH hints and requests on the X connection of the platform layer.
class X11FloatingWindows final : public FloatingWindows {
public:
    explicit X11FloatingWindows(X11Connection &connection);

    void makeFloating(quint64 window) override;
    bool isCompositing() override;
    quint64 activeWindow() override;
    std::optional<QPoint> focusPoint() override;
    void activate(quint64 window) override;

private:
    std::optional<QPoint> centreOf(quint64 window);
    std::optional<QPoint> pointer();

    X11Connection &m_connection;
};
