// SPDX-License-Identifier: MIT
#include "ViewText.h"
#include "BrandFonts.h"

#include <QLabel>
#include <QPalette>

namespace ViewText {

QLabel *label(const QString &objectName, qreal pixelSize, QFont::Weight weight, const QColor &color,
              bool wrap) {
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(systemFont(pixelSize, weight));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

QColor secondary(const QWidget &widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QColor primary(const QWidget &widget) {
    return widget.palette().color(QPalette::WindowText);
}

QColor systemOrange() {
    return QColor(255, 149, 0);
}

} // namespace ViewText
