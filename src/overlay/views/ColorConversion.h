// SPDX-License-Identifier: MIT
#pragma once

#include "style/RgbColor.h"

#include <QColor>

// Maps an RgbColor, opacity included as alpha, to a QColor.
QColor toQColor(const RgbColor &color);
