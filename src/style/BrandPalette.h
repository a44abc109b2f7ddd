// SPDX-License-Identifier: MIT
#pragma once

#include "style/RgbColor.h"

// The brand's nine colours. Each is built on first use (thread-safe) and then shared.
RgbColor makeBrandColor(double red, double green, double blue);

const RgbColor &brandBlue();
const RgbColor &brandBlueDeep();
const RgbColor &brandBlueWash();
const RgbColor &brandBlueLight();
const RgbColor &brandInk();
const RgbColor &brandSlate();
const RgbColor &brandCanvas();
const RgbColor &brandMist();
const RgbColor &brandGreen();
