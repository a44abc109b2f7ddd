// SPDX-License-Identifier: MIT
#include "ui/Keycap.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/SymbolArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int shadowDrop = 1;

} // namespace

Keycap::Keycap(QString label, QColor tint, QString systemImage, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_tint(std::move(tint))
    , m_systemImage(std::move(systemImage))
    , m_font(roundedFont(fontPixelSize, QFont::Medium)) {
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal Keycap::symbolSide() const {
    return m_systemImage.isEmpty() ? 0 : QFontMetricsF(m_font).height();
}

QSize Keycap::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    qreal width = 2 * horizontalPadding + metrics.horizontalAdvance(m_label);
    if (!m_systemImage.isEmpty())
        width += symbolSide() + spacing;
    return QSize(qCeil(width), qCeil(metrics.height() + 2 * verticalPadding) + shadowDrop);
}

QRectF Keycap::capRect() const {
    return QRectF(0, 0, width(), height() - shadowDrop);
}

void Keycap::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, palette());
}

void Keycap::paint(QPainter &painter, const QPalette &colors) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = capRect();
    QPainterPath shadow;
    shadow.addRoundedRect(cap.translated(0, shadowDrop), cornerRadius, cornerRadius);
    painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.04f));
    QPainterPath shape;
    shape.addRoundedRect(cap, cornerRadius, cornerRadius);
    painter.fillPath(shape, colors.color(QPalette::Base));
    QColor border = colors.color(QPalette::Text);
    border.setAlphaF(0.12f);
    const qreal inset = borderWidth / 2;
    painter.setPen(QPen(border, borderWidth));
    painter.drawRoundedRect(cap.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);

    qreal x = horizontalPadding;
    if (!m_systemImage.isEmpty()) {
        const qreal side = symbolSide();
        paintSymbol(painter, QRectF(x, cap.center().y() - side / 2, side, side), m_systemImage, m_tint);
        x += side + spacing;
    }
    painter.setFont(m_font);
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(QRectF(x, 0, cap.width() - x, cap.height()), Qt::AlignVCenter | Qt::TextSingleLine,
                     m_label);
}
