// SPDX-License-Identifier: MIT
#include "ui/MacBackground.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"

// The Window role is set to the canvas colour and autoFillBackground is on. Qt therefore fills the
// widget before its children draw, with no paintEvent of its own.
MacBackground::MacBackground(QWidget *parent)
    : QWidget(parent) {
    QPalette colors = palette();
    colors.setColor(QPalette::Window, toQColor(brandCanvas()));
    setPalette(colors);
    setAutoFillBackground(true);
}
