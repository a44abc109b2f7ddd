// SPDX-License-Identifier: MIT
#include "MacBackground.h"
#include "BrandPalette.h"
#include "ColorConversion.h"

MacBackground::MacBackground(QWidget *parent)
    : QWidget(parent) {
    QPalette colors = palette();
    colors.setColor(QPalette::Window, toQColor(brandCanvas()));
    setPalette(colors);
    setAutoFillBackground(true);
}
