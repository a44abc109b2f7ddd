// SPDX-License-Identifier: MIT
#include "overlay/views/ModeNoticeView.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/OverlayColors.h"
#include "overlay/views/OverlaySurface.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/BrandPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// A fixed capsule size, centred in whatever bounds the view is given.
constexpr QSize capsuleSize(264, 52);
constexpr int rowSpacing = 10;
constexpr qreal symbolSide = 16;

} // namespace

ModeNoticeView::ModeNoticeView(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modeNotice"));
    setFont(systemFont(13, QFont::Medium));
}

void ModeNoticeView::setText(const QString &text) {
    m_text = text;
    // The accessible name follows the text, so assistive technology reads the capsule as one
    // element.
    setAccessibleName(text);
    update();
}

void ModeNoticeView::setTranslucent(bool translucent) {
    m_translucent = translucent;
    update();
}

QRect ModeNoticeView::capsuleRect(const QRect &bounds) {
    QRect capsule(QPoint(), capsuleSize);
    capsule.moveCenter(bounds.center());
    return capsule;
}

void ModeNoticeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(capsuleRect(rect()));
    const qreal radius = capsule.height() / 2;
    // Only the translucent look gets a shadow: the capsule shape moved 4 px down, in black at
    // about 12% alpha.
    if (m_translucent) {
        QPainterPath shadow;
        shadow.addRoundedRect(capsule.translated(0, 4), radius, radius);
        painter.fillPath(shadow, QColor(0, 0, 0, 31));
    }
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    paintOverlaySurface(painter, shape, m_translucent);
    QColor border = overlayPrimaryTextColor();
    border.setAlphaF(0.1f);
    painter.setPen(QPen(border, 0.5));
    // The 0.5 px hairline is inset by half its width so the stroke lies inside the capsule edge.
    painter.drawRoundedRect(capsule.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);

    const QFontMetricsF metrics(font());
    // The symbol and text are centred together as one row of symbol, gap and measured text, e.g.
    // 16 + 10 + 100 = 126 for a 100 px text, starting 63 px left of centre.
    const qreal rowWidth = symbolSide + rowSpacing + metrics.horizontalAdvance(m_text);
    qreal x = capsule.center().x() - rowWidth / 2;
    paintSymbol(painter, QRectF(x, capsule.center().y() - symbolSide / 2, symbolSide, symbolSide),
                QStringLiteral("checkmark.circle.fill"), toQColor(brandBlueLight()));
    x += symbolSide + rowSpacing;
    painter.setPen(overlayPrimaryTextColor());
    // The text spans from after the symbol to the capsule's right edge, vertically centred on one
    // line.
    painter.drawText(QRectF(x, capsule.top(), capsule.right() - x, capsule.height()),
                     Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
