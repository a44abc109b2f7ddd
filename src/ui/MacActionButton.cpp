// SPDX-License-Identifier: MIT
#include "ui/MacActionButton.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/ProcessingSpinner.h"
#include "overlay/views/SymbolArtwork.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

MacActionButton::MacActionButton(const QString &text, bool primary, QWidget *parent)
    : QPushButton(text, parent)
    , m_primary(primary) {
    // The symbol's side and its gap are read back through font().pixelSize(). QFont reports -1
    // there for a font sized in points, so this font must keep a pixel size.
    setFont(systemFont(MacActionStyle::fontPixelSize, QFont::DemiBold));
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Asks Qt for hover updates. The hovered look itself comes from m_hovered, which enterEvent
    // and leaveEvent set.
    setAttribute(Qt::WA_Hover);
}

// Gathers the button's live state (role, enabled, hovered, pressed) and passes it with the
// optional tint to MacActionStyle. That call picks the fill, text, border and feedback colours,
// and paintEvent draws only from this result.
MacActionStyle::Appearance MacActionButton::appearance() const {
    MacActionStyle::State state;
    state.primary = m_primary;
    state.enabled = isEnabled();
    state.hovered = m_hovered;
    state.pressed = isDown();
    // Qt 6.4 reports no increased-contrast setting: the standard look.
    return MacActionStyle::appearance(state, m_tint);
}

// There is no equality check, so every call repaints, even with the same tint.
void MacActionButton::setTint(std::optional<RgbColor> tint) {
    m_tint = tint;
    update();
}

// Progress changes the leading room and so the size hint. updateGeometry tells the layout before
// the repaint, and the early return skips both when nothing changes.
void MacActionButton::setShowsProgress(bool shows) {
    if (shows == m_showsProgress)
        return;
    m_showsProgress = shows;
    updateGeometry();
    update();
}

// A new symbol can add or remove leading room, so the layout is told as well. An empty name
// removes the room entirely.
void MacActionButton::setSymbol(const QString &name) {
    m_symbol = name;
    updateGeometry();
    update();
}

// Progress takes precedence over a symbol and always gives 14 + 6 = 20 pixels. With only a symbol,
// a 13-pixel font whose space advances 4 gives 17. With neither, the result is 0.
int MacActionButton::leadingWidth() const {
    if (m_showsProgress)
        return progressSide + progressGap;
    // A symbol is as tall as the font, followed by a space's gap.
    return m_symbol.isEmpty() ? 0 : font().pixelSize() + fontMetrics().horizontalAdvance(u' ');
}

// Width is the text's advance plus the leading room plus the inset on both sides. Height never
// drops below the style's minimum, even for a small font.
QSize MacActionButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + leadingWidth() + 2 * MacActionStyle::horizontalInset,
                 qMax(MacActionStyle::minimumHeight, metrics.height()));
}

// Returning the full hint keeps layouts from squeezing the button below its text and padding.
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
    // Hover or press feedback darkens the fill with translucent black over the same rounded shape.
    if (look.feedbackOpacity > 0)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(look.feedbackOpacity)));
    if (look.border) {
        // Stroked inside the edge.
        const qreal inset = MacActionStyle::borderWidth / 2;
        painter.setPen(QPen(toQColor(*look.border), MacActionStyle::borderWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                MacActionStyle::cornerRadius - inset, MacActionStyle::cornerRadius - inset);
    }
    painter.setPen(toQColor(look.text));
    const QRect content =
        rect().adjusted(MacActionStyle::horizontalInset, 0, -MacActionStyle::horizontalInset, 0);
    // With no indicator or symbol, the text is simply centred in the content area, which is the
    // rect minus the horizontal insets.
    if (leadingWidth() == 0) {
        painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The indicator or symbol and the text are centred together.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Example: content 200 wide, text 80 and leading 20 give start = left + 50. When the group is
    // wider than the content, max(0, …) pins it to the content's left edge instead.
    const int start = content.left() + std::max(0, (content.width() - textWidth - leadingWidth()) / 2);
    if (m_showsProgress) {
        const QRectF indicator(start, (height() - progressSide) / 2.0, progressSide, progressSide);
        // The indicator is drawn in the text colour, so it follows the role and enabled colours.
        ProcessingSpinner::paintSpokes(painter, indicator, toQColor(look.text), 0);
    } else {
        // The symbol is a square as tall as the font's pixel size, centred vertically.
        const qreal side = font().pixelSize();
        paintSymbol(painter, QRectF(start, (height() - side) / 2.0, side, side), m_symbol,
                    toQColor(look.text));
    }
    // The text starts right after the leading room, in a box one pixel wider than its measured
    // advance.
    painter.drawText(QRect(start + leadingWidth(), 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
