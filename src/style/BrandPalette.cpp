// SPDX-License-Identifier: MIT
#include "style/BrandPalette.h"

RgbColor makeBrandColor(double red, double green, double blue) {
    return RgbColor{red, green, blue, 1.0};
}

// Function-local statics: built once, on first use, safely across threads.
const RgbColor &brandBlue() {
    static const RgbColor color = makeBrandColor(0.102, 0.451, 1.0);
    return color;
}

const RgbColor &brandBlueDeep() {
    static const RgbColor color = makeBrandColor(0.043, 0.357, 0.878);
    return color;
}

const RgbColor &brandBlueWash() {
    static const RgbColor color = makeBrandColor(0.914, 0.945, 1.0);
    return color;
}

const RgbColor &brandBlueLight() {
    static const RgbColor color = makeBrandColor(0.357, 0.608, 1.0);
    return color;
}

const RgbColor &brandInk() {
    static const RgbColor color = makeBrandColor(0.012, 0.016, 0.082);
    return color;
}

const RgbColor &brandSlate() {
    static const RgbColor color = makeBrandColor(0.353, 0.376, 0.447);
    return color;
}

const RgbColor &brandCanvas() {
    static const RgbColor color = makeBrandColor(0.984, 0.976, 0.98);
    return color;
}

const RgbColor &brandMist() {
    static const RgbColor color = makeBrandColor(0.914, 0.906, 0.925);
    return color;
}

const RgbColor &brandGreen() {
    static const RgbColor color = makeBrandColor(0.184, 0.749, 0.443);
    return color;
}
