// SPDX-License-Identifier: MIT
#include "overlay/views/OverlaySurface.h"
#include "overlay/views/OverlayColors.h"

#include <QPainter>
#include <QPainterPath>

void paintOverlaySurface(QPainter &painter, const QPainterPath &shape, bool translucent) {
    if (!translucent) {
        painter.fillPath(shape, overlayWindowBackgroundColor());
        return;
    }
    // No blur of what lies behind on X11: a denser frost than white at 0.55 over a glass keeps the
    // text readable over any window.
    painter.fillPath(shape, QColor(246, 246, 248, 235));
}
