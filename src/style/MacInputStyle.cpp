// SPDX-License-Identifier: MIT
#include "style/MacInputStyle.h"
#include "style/BrandPalette.h"
#include "style/MacStyleColors.h"

MacInputStyle::Appearance MacInputStyle::appearance(bool focused) {
    if (focused)
        return Appearance{brandBlue(), 2};
    return Appearance{macBorder(), 1};
}
