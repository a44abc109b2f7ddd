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

QSize ProviderSignInButton::sizeHint() const {
    const qreal icon = m_symbol.isEmpty() ? 0 : textSize + iconSpacing;
    return QSize(int(std::ceil(icon + QFontMetricsF(font()).horizontalAdvance(text()))) + 32, fixedHeight);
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
    const qreal icon = m_symbol.isEmpty() ? 0 : textSize;
    const qreal gap = m_symbol.isEmpty() ? 0 : iconSpacing;
    const qreal contentWidth = icon + gap + metrics.horizontalAdvance(text());
    const qreal left = (width() - contentWidth) / 2;
    const QColor foreground = currentForeground();
    if (!m_symbol.isEmpty())
        paintSymbol(painter, QRectF(left, (height() - icon) / 2, icon, icon), m_symbol, foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(QRectF(left + icon + gap, 0, contentWidth - icon - gap + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
