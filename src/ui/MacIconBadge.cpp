// SPDX-License-Identifier: MIT
#include "ui/MacIconBadge.h"
#include "overlay/views/SymbolArtwork.h"

#include <QPainter>
#include <QPainterPath>

MacIconBadge::MacIconBadge(QString systemName, QColor tint, QWidget *parent)
    : QWidget(parent)
    , m_systemName(std::move(systemName))
    , m_tint(std::move(tint)) {
    // A fixed size in both directions stops layouts from stretching the badge, and sizeHint
    // reports the same square.
    setFixedSize(side, side);
}

void MacIconBadge::setTint(const QColor &tint) {
    // Repaints only when the colour really changes.
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QSize MacIconBadge::sizeHint() const {
    return QSize(side, side);
}

void MacIconBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), cornerRadius, cornerRadius);
    QColor faded = m_tint;
    // The background scales the tint's own alpha. An opaque tint gives 0.09, and a
    // half-transparent one gives 0.045. The symbol itself is painted in the full tint.
    faded.setAlphaF(float(m_tint.alphaF() * backgroundOpacity));
    painter.fillPath(shape, faded);
    QRectF symbol(0, 0, symbolSize, symbolSize);
    // Centring at (17, 17) places the 20-pixel symbol square from 7 to 27 inside the 34-pixel
    // badge.
    symbol.moveCenter(QPointF(side / 2.0, side / 2.0));
    paintSymbol(painter, symbol, m_systemName, m_tint);
}
