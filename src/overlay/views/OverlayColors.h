// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

// The light system colours the overlay is always drawn in, whatever the desktop's theme.
QColor overlayPrimaryTextColor();
QColor overlaySecondaryTextColor();
QColor overlayWindowBackgroundColor();
QColor overlayAccentColor();
QPalette overlayPalette();
