// SPDX-License-Identifier: MIT
#include "overlay/views/ColorConversion.h"

// Each double channel is narrowed to float, opacity becoming alpha.
QColor toQColor(const RgbColor &color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.opacity));
}
