// SPDX-License-Identifier: MIT
#include "app/MacInputStyle.h"
#include "app/MacStyleColors.h"
#include "style/BrandPalette.h"

// Focused input takes brandBlue() and 2; unfocused takes macBorder() and 1.
MacInputStyle::Appearance MacInputStyle::appearance(bool focused) {
    if (focused)
        return Appearance{brandBlue(), 2};
    return Appearance{macBorder(), 1};
}
