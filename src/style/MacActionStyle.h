// SPDX-License-Identifier: MIT
#pragma once

#include "style/RgbColor.h"

#include <optional>

// The look of the windows' action buttons for each state: which text colour, fill, darkening
// overlay and border a button shows. The button widgets only paint what this decides.
class MacActionStyle final {
public:
    enum class Contrast { standard, increased };

    struct State {
        bool primary = false;
        bool enabled = true;
        bool hovered = false;
        bool pressed = false;
        Contrast contrast = Contrast::standard;
    };

    struct Appearance {
        RgbColor text;
        RgbColor fill;
        // Opacity of the black layer over the fill.
        double feedbackOpacity = 0;
        std::optional<RgbColor> border;
    };

    static constexpr int fontPixelSize = 13;
    static constexpr int horizontalInset = 16;
    static constexpr int minimumHeight = 44;
    static constexpr double cornerRadius = 10;
    static constexpr double borderWidth = 1;

    // `tint` is an enabled primary button's own fill in place of the accent, and an enabled secondary
    // button's text colour.
    static Appearance appearance(const State &state, const std::optional<RgbColor> &tint = std::nullopt);
};
