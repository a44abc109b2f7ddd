// SPDX-License-Identifier: MIT
#include "MacActionButton.h"
#include "BrandFonts.h"
#include "ColorConversion.h"
#include "SymbolArtwork.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

MacActionButton::MacActionButton(const QString &text, bool primary, QWidget *parent)
    : QPushButton(text, parent)
    , m_primary(primary) {
    setFont(systemFont(MacActionStyle::fontPixelSize, QFont::DemiBold));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

MacActionStyle::Appearance MacActionButton::appearance() const {
    MacActionStyle::State state;
    state.primary = m_primary;
    state.enabled = isEnabled();
    state.hovered = m_hovered;
    state.pressed = isDown();
    // Qt 6.4 reports no increased-contrast setting: the standard look.
    return MacActionStyle::appearance(state);
}

void MacActionButton::setSymbol(const QString &name) {
    m_symbol = name;
    updateGeometry();
    update();
}

int MacActionButton::symbolExtent() const {
    // The symbol is as tall as the font, followed by a space's gap.
    return m_symbol.isEmpty() ? 0 : font().pixelSize() + QFontMetrics(font()).horizontalAdvance(u' ');
}

QSize MacActionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(symbolExtent() + metrics.horizontalAdvance(text()) + 2 * MacActionStyle::horizontalInset,
                 qMax(MacActionStyle::minimumHeight, metrics.height()));
}

QSize MacActionButton::minimumSizeHint() const {
    return sizeHint();
}

void MacActionButton::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void MacActionButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void MacActionButton::paintEvent(QPaintEvent *) {
    const MacActionStyle::Appearance look = appearance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), MacActionStyle::cornerRadius, MacActionStyle::cornerRadius);
    painter.fillPath(shape, toQColor(look.fill));
    if (look.feedbackOpacity > 0)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(look.feedbackOpacity)));
    if (look.border) {
        // Stroked inside the edge.
        const qreal inset = MacActionStyle::borderWidth / 2;
        painter.setPen(QPen(toQColor(*look.border), MacActionStyle::borderWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                MacActionStyle::cornerRadius - inset, MacActionStyle::cornerRadius - inset);
    }
    const QRect inside =
        rect().adjusted(MacActionStyle::horizontalInset, 0, -MacActionStyle::horizontalInset, 0);
    if (m_symbol.isEmpty()) {
        painter.setPen(toQColor(look.text));
        painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // Symbol and text centred together.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int left = inside.left() + qMax(0, (inside.width() - symbolExtent() - textWidth) / 2);
    const qreal side = font().pixelSize();
    paintSymbol(painter, QRectF(left, (height() - side) / 2, side, side), m_symbol, toQColor(look.text));
    painter.setPen(toQColor(look.text));
    painter.drawText(QRect(left + symbolExtent(), 0, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}
