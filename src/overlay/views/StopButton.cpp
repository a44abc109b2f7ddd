// SPDX-License-Identifier: MIT
#include "overlay/views/StopButton.h"
#include "overlay/views/OverlayColors.h"
#include "overlay/views/SymbolArtwork.h"

#include <QPainter>

StopButton::StopButton(QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("stopButton"));
    setAccessibleName(QStringLiteral("Stop and insert current transcript"));
    setToolTip(QStringLiteral("Stop and insert the text captured so far"));
    setFixedSize(28, 28);
    // Clicking the button never moves the keyboard focus onto it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

bool StopButton::hitButton(const QPoint &position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    // Only points within 14 pixels of the centre count, which is the circle inscribed in the
    // 28-pixel square; a click at (1, 1) is about 18.4 pixels out and misses.
    return offset.x() * offset.x() + offset.y() * offset.y() <= 14.0 * 14.0;
}

void StopButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor circle = overlayPrimaryTextColor();
    // While pressed, the circle is twice as opaque.
    circle.setAlphaF(isDown() ? 0.09f : 0.045f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(rect()));
    // An 11-pixel cross centred in the circle, in the lighter secondary colour.
    QRectF cross(0, 0, 11, 11);
    cross.moveCenter(QRectF(rect()).center());
    paintSymbol(painter, cross, QStringLiteral("xmark"), overlaySecondaryTextColor());
}
