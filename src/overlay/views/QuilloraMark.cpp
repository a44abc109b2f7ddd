// SPDX-License-Identifier: MIT
#include "overlay/views/QuilloraMark.h"
#include "overlay/views/BrandMarkArtwork.h"

#include <QPainter>
#include <QtMath>

QuilloraMark::QuilloraMark(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size) {
    setObjectName(QStringLiteral("quilloraMark"));
    setAccessibleName(QStringLiteral("Quillora"));
    // With a fixed policy the layout keeps the widget at sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QuilloraMark::sizeHint() const {
    // Rounded up so that a fractional size still fits: 20.5 gives a 21 by 21 hint.
    const int side = qCeil(m_size);
    return QSize(side, side);
}

void QuilloraMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, m_size, m_size);
    // The mark keeps m_size even if the widget is larger; the frame is moved so that its centre
    // meets the widget's.
    paintBrandMark(painter, frame.translated(QRectF(rect()).center() - frame.center()));
}
