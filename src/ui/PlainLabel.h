// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

class QColor;
class QLabel;
class QPushButton;
class QWidget;

// A label of the windows that shows its text as plain text (never rich text), wrapped, in the system
// font of `pixelSize`.
QLabel *makePlainLabel(const QString &objectName, qreal pixelSize, QFont::Weight weight, const QColor &color);
// The text colour of the platform, faded like secondary text.
QColor secondaryTextColor(const QWidget &widget);
// A borderless text button in `color`, named for assistive technology by its text.
QPushButton *makePlainButton(const QString &objectName, const QString &text, const QColor &color);
