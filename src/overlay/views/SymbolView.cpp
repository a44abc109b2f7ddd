// SPDX-License-Identifier: MIT
#include "overlay/views/SymbolView.h"
#include "overlay/views/SymbolArtwork.h"

#include <QPainter>
#include <QtMath>

SymbolView::SymbolView(QString name, qreal size, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_size(size)
    , m_color(std::move(color)) {
    // With a fixed policy the layout keeps the widget at sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &name) {
    // An unchanged name or colour skips the repaint.
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void SymbolView::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const {
    // Rounded up, so that a fractional size such as 13.5 gets 14 pixels.
    return QSize(qCeil(m_size), qCeil(m_size));
}

void SymbolView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QRectF frame(0, 0, m_size, m_size);
    // The symbol keeps m_size and is centred, even in a larger widget.
    frame.moveCenter(QRectF(rect()).center());
    paintSymbol(painter, frame, m_name, m_color);
}
