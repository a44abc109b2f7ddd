// SPDX-License-Identifier: MIT
#include "ui/ViewText.h"

#include <QPalette>
#include <QWidget>

namespace ViewText {

// Reads the palette's window text colour at call time, so the result follows the widget's current
// palette.
QColor primary(const QWidget &widget) {
    return widget.palette().color(QPalette::WindowText);
}

QColor systemOrange() {
    return QColor(255, 149, 0);
}

} // namespace ViewText
