// SPDX-License-Identifier: MIT
#include "ui/ShrinkingLabel.h"

#include <QFontMetricsF>
#include <QPainter>

ShrinkingLabel::ShrinkingLabel(QFont font, qreal minimumScale, QWidget *parent)
    : QWidget(parent)
    , m_font(std::move(font))
    , m_minimumScale(minimumScale) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShrinkingLabel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QFont ShrinkingLabel::fittedFont() const {
    const qreal natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
    if (natural <= width() || natural <= 0)
        return m_font;
    QFont font = m_font;
    const qreal scale = std::max(m_minimumScale, width() / natural);
    font.setPixelSize(std::max(1, int(m_font.pixelSize() * scale)));
    return font;
}

QString ShrinkingLabel::shownText() const {
    return QFontMetricsF(fittedFont()).elidedText(m_text, Qt::ElideRight, width());
}

QSize ShrinkingLabel::sizeHint() const {
    const QFontMetricsF metrics(m_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize ShrinkingLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void ShrinkingLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
