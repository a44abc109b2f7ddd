// SPDX-License-Identifier: MIT
#include "MacInputStyle.h"
#include "BrandPalette.h"
#include "MacStyleColors.h"

MacInputStyle::Appearance MacInputStyle::appearance(bool focused) {
    if (focused)
        return Appearance{brandBlue(), 2};
    return Appearance{macBorder(), 1};
}
