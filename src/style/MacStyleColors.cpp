// SPDX-License-Identifier: MIT
#include "style/MacStyleColors.h"

RgbColor makeStyleColor(int red, int green, int blue) {
    return RgbColor{red / 255.0, green / 255.0, blue / 255.0, 1.0};
}

const RgbColor &macAccent() {
    static const RgbColor color = makeStyleColor(20, 108, 240);
    return color;
}

const RgbColor &macSecondaryFill() {
    static const RgbColor color = makeStyleColor(232, 235, 240);
    return color;
}

const RgbColor &macSoftFill() {
    static const RgbColor color = makeStyleColor(244, 243, 246);
    return color;
}

const RgbColor &macBorder() {
    static const RgbColor color = makeStyleColor(126, 132, 147);
    return color;
}
