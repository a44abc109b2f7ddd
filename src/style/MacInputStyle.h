// SPDX-License-Identifier: MIT
#pragma once

#include "style/RgbColor.h"

// The look of the windows' text fields: a blue two-pixel border while focused, a grey hairline
// otherwise, always drawn inside the field's minimum height.
class MacInputStyle final {
public:
    struct Appearance {
        RgbColor border;
        double borderWidth = 1;
    };

    static constexpr int fontPixelSize = 14;
    static constexpr int horizontalInset = 12;
    static constexpr int verticalInset = 10;
    static constexpr int minimumHeight = 44;
    static constexpr double cornerRadius = 8;

    static Appearance appearance(bool focused);
};
