// SPDX-License-Identifier: MIT
#include "overlay/views/BrandFonts.h"

#include <QGuiApplication>
#include <QtMath>

namespace {

QFont sized(QFont font, qreal pixelSize, QFont::Weight weight) {
    // Rounded to whole pixels and kept at least 1, since QFont ignores pixel sizes below 1; e.g.
    // 0.4 rounds to 0 and becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont roundedFont(qreal pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Quicksand"));
    // Lets font matching fall back to a sans-serif face when Quicksand is missing.
    font.setStyleHint(QFont::SansSerif);
    return sized(font, pixelSize, weight);
}

QFont systemFont(qreal pixelSize, QFont::Weight weight) {
    return sized(QGuiApplication::font(), pixelSize, weight);
}
