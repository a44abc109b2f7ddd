// SPDX-License-Identifier: MIT
#pragma once

#include "RgbColor.h"

#include <QColor>

QColor toQColor(const RgbColor &color);
