// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

class QColor;
class QLabel;
class QWidget;

// A label of the windows that shows its text as plain text (never rich text), wrapped, in the system
// font of `pixelSize`.
QLabel *makePlainLabel(const QString &objectName, qreal pixelSize, QFont::Weight weight, const QColor &color);
// The text colour of the platform, faded like secondary text.
QColor secondaryTextColor(const QWidget &widget);
