// SPDX-License-Identifier: MIT
#include "ui/MacCard.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MacCard::MacCard(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this)) {
    // Because the layout is created with the card as its parent, it is installed at once. The
    // padding insets the content on every side, and top alignment stops it from spreading
    // vertically.
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setAlignment(Qt::AlignTop);
    // A very faint shadow: black at 2.5 % opacity, blurred over 8 pixels and dropped 3 pixels
    // down.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.025f));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void MacCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, Qt::white);
    // A one-pixel border stroked inside the edge.
    painter.setPen(QPen(toQColor(brandMist()), 1));
    // The half-pixel inset puts the one-pixel line on pixel centres entirely inside the card. The
    // radius shrinks by the same half pixel so the line follows the fill's curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
}
