// SPDX-License-Identifier: MIT
#include "ui/PlainLabel.h"
#include "overlay/views/BrandFonts.h"

#include <QLabel>
#include <QPushButton>

QLabel *makePlainLabel(const QString &objectName, qreal pixelSize, QFont::Weight weight,
                       const QColor &color) {
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(pixelSize, weight));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

QColor secondaryTextColor(const QWidget &widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

QPushButton *makePlainButton(const QString &objectName, const QString &text, const QColor &color) {
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette colors = button->palette();
    colors.setColor(QPalette::ButtonText, color);
    button->setPalette(colors);
    return button;
}
