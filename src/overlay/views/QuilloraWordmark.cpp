// SPDX-License-Identifier: MIT
#include "overlay/views/QuilloraWordmark.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/BrandMarkArtwork.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

// The two halves are drawn separately so that each can take its own colour; sizeHint measures them
// joined.
const QString firstHalf = QStringLiteral("Quil");
const QString secondHalf = QStringLiteral("lora");

} // namespace

QuilloraWordmark::QuilloraWordmark(qreal size, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(std::move(color))
    , m_font(roundedFont(size, QFont::Bold)) {
    // The letters are pulled together by 1% of the size, 0.2 pixels at size 20.
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, -0.01 * size);
    setObjectName(QStringLiteral("quilloraWordmark"));
    setAccessibleName(QStringLiteral("Quillora"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRectF QuilloraWordmark::markRect() const {
    // The mark is 6% taller than the font size and centred vertically: at size 20 it is a
    // 21.2-pixel square.
    const qreal side = 1.06 * m_size;
    return QRectF(0, (height() - side) / 2, side, side);
}

qreal QuilloraWordmark::textStart() const {
    // The text begins after the mark plus a gap of 0.28 times the size: at size 20, 21.2 + 5.6 =
    // 26.8.
    return 1.06 * m_size + 0.28 * m_size;
}

QSize QuilloraWordmark::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    const qreal width = textStart() + metrics.horizontalAdvance(firstHalf + secondHalf);
    // The height is the taller of the mark and the font's line height.
    return QSize(qCeil(width), qCeil(qMax(1.06 * m_size, metrics.height())));
}

void QuilloraWordmark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBrandMark(painter, markRect());

    const QFontMetricsF metrics(m_font);
    // The font's line box is centred vertically, and the baseline sits at its ascent below the
    // box's top.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(QPointF(textStart(), baseline), firstHalf);
    painter.setPen(toQColor(brandBlue()));
    // "lora" starts where the advance of "Quil" ends, measured with the same font and letter
    // spacing.
    painter.drawText(QPointF(textStart() + metrics.horizontalAdvance(firstHalf), baseline), secondHalf);
}
