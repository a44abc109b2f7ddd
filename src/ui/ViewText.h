// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QtGlobal>

class QWidget;

// The text styles and colours the windows share. Named styles map to the nearest desktop sizes: headline 13
// semibold, subheadline 11, footnote and both captions 10.
namespace ViewText {

constexpr qreal headline = 13;
constexpr qreal subheadline = 11;
constexpr qreal footnote = 10;
constexpr qreal caption = 10;

// The hierarchical primary foreground over `widget`'s palette.
QColor primary(const QWidget &widget);
QColor systemOrange();

} // namespace ViewText
