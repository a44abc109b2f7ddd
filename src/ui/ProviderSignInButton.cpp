// SPDX-License-Identifier: MIT
#include "ui/ProviderSignInButton.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

constexpr qreal iconSpacing = 10;
constexpr qreal textSize = 13;

} // namespace

ProviderSignInButton::ProviderSignInButton(QString symbol, const QString &title, QColor background,
                                           QColor foreground, QWidget *parent)
    : QPushButton(parent)
    , m_symbol(std::move(symbol))
    , m_background(background)
    , m_foreground(foreground) {
    setFont(systemFont(textSize, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setIconSize(QSize(imageSide, imageSide));
    setTitle(title);
}

void ProviderSignInButton::setTitle(const QString &title) {
    setText(title);
    setAccessibleName(title);
}

QColor ProviderSignInButton::currentBackground() const {
    return isEnabled() ? m_background : toQColor(macSecondaryFill());
}

QColor ProviderSignInButton::currentForeground() const {
    return isEnabled() ? m_foreground : toQColor(brandSlate());
}

qreal ProviderSignInButton::leadingWidth() const {
    if (!icon().isNull())
        return imageSide;
    return m_symbol.isEmpty() ? 0 : textSize;
}

QSize ProviderSignInButton::sizeHint() const {
    const qreal leading = leadingWidth();
    const qreal gap = leading > 0 ? iconSpacing : 0;
    return QSize(int(std::ceil(leading + gap + QFontMetricsF(font()).horizontalAdvance(text()))) + 32,
                 fixedHeight);
}

void ProviderSignInButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, currentBackground());
    if (isDown())
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.08f));

    const QFontMetricsF metrics(font());
    const qreal leading = leadingWidth();
    const qreal gap = leading > 0 ? iconSpacing : 0;
    const qreal contentWidth = leading + gap + metrics.horizontalAdvance(text());
    // Whole pixels, so that the image's pixels fall on the device's.
    const qreal left = std::round((width() - contentWidth) / 2);
    const QColor foreground = currentForeground();
    // An image keeps its own colours; only a symbol and the title turn grey while disabled.
    if (!icon().isNull())
        icon().paint(&painter, QRect(int(left), (height() - imageSide) / 2, imageSide, imageSide),
                     Qt::AlignCenter, QIcon::Normal);
    else if (!m_symbol.isEmpty())
        paintSymbol(painter, QRectF(left, (height() - leading) / 2, leading, leading), m_symbol, foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRectF(left + leading + gap, 0, contentWidth - leading - gap + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
