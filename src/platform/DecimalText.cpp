// SPDX-License-Identifier: MIT
#include "platform/DecimalText.h"

#include <QLocale>

QString DecimalText::fromDouble(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}
