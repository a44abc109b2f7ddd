// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The text styles the windows share. Named styles map to the nearest desktop sizes: headline 13 semibold,
// subheadline 11, footnote and both captions 10.
namespace ViewText {

constexpr qreal headline = 13;
constexpr qreal subheadline = 11;
constexpr qreal footnote = 10;
constexpr qreal caption = 10;

// A plain-text label (outside text is never read as markup) in the system font, wrapping when asked.
QLabel *label(const QString &objectName, qreal pixelSize, QFont::Weight weight, const QColor &color,
              bool wrap = false);
// The hierarchical secondary foreground over `widget`'s palette.
QColor secondary(const QWidget &widget);
QColor primary(const QWidget &widget);
QColor systemOrange();

} // namespace ViewText
