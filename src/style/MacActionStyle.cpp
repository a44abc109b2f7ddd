// SPDX-License-Identifier: MIT
#include "style/MacActionStyle.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"

namespace {

constexpr RgbColor white{1, 1, 1, 1};
constexpr double disabledFillOpacity = 0.8;

} // namespace

MacActionStyle::Appearance MacActionStyle::appearance(const State &state,
                                                      const std::optional<RgbColor> &tint) {
    Appearance result;
    if (state.enabled) {
        // A tinted secondary button shows its tint in its text, on the usual fill.
        result.text = state.primary ? white : tint.value_or(brandInk());
        result.fill = state.primary ? tint.value_or(macAccent()) : macSecondaryFill();
    } else {
        result.text = brandSlate();
        result.fill = macSecondaryFill();
        result.fill.opacity = disabledFillOpacity;
    }
    if (state.pressed)
        result.feedbackOpacity = 0.1;
    else if (state.hovered && state.enabled)
        result.feedbackOpacity = 0.05;
    if (state.contrast == Contrast::increased)
        result.border = brandSlate();
    return result;
}
