// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

// Fonts by logical pixel size, so that drawings keep their proportions at any screen density.
// The rounded design is Quicksand (Debian's fonts-quicksand); the system font is the desktop's.
QFont roundedFont(qreal pixelSize, QFont::Weight weight);
QFont systemFont(qreal pixelSize, QFont::Weight weight);
