// SPDX-License-Identifier: MIT
#pragma once

// An sRGB colour with components and opacity in 0 … 1. Kept free of Qt Gui so that the logic areas
// can name colours; views turn it into a QColor.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    bool operator==(const RgbColor &) const = default;
};
