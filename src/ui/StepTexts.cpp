// SPDX-License-Identifier: MIT
#include "StepTexts.h"
#include "BrandFonts.h"

#include <QLabel>

namespace StepTexts {

QLabel *label(const QString &text, Style style, Qt::Alignment alignment) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setAccessibleName(text);
    switch (style) {
    case Style::headline:
        label->setFont(systemFont(headlinePixelSize, QFont::DemiBold));
        break;
    case Style::caption:
        label->setFont(systemFont(captionPixelSize, QFont::Normal));
        break;
    case Style::body:
        label->setFont(systemFont(bodyPixelSize, QFont::Normal));
        break;
    }
    if (style == Style::caption) {
        QPalette colors = label->palette();
        QColor secondary = colors.color(QPalette::WindowText);
        secondary.setAlphaF(0.6f);
        colors.setColor(QPalette::WindowText, secondary);
        label->setPalette(colors);
    }
    return label;
}

} // namespace StepTexts
