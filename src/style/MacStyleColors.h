// SPDX-License-Identifier: MIT
#pragma once

#include "style/RgbColor.h"

// The four colours the windows use besides the brand palette; each built once, on first use.
RgbColor makeStyleColor(int red, int green, int blue);

const RgbColor &macAccent();
const RgbColor &macSecondaryFill();
const RgbColor &macSoftFill();
const RgbColor &macBorder();
