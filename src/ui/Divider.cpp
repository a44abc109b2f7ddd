// SPDX-License-Identifier: MIT
#include "ui/Divider.h"
#include "overlay/views/ColorConversion.h"
#include "style/MacStyleColors.h"

#include <QFrame>

QFrame *makeDivider() {
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(macBorder()).name(QColor::HexArgb)));
    return line;
}
