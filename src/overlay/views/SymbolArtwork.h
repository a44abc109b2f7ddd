// SPDX-License-Identifier: MIT
#pragma once

class QColor;
class QPainter;
class QRectF;
class QString;

// Our own drawings for the symbol names the windows use ("checkmark", "globe", "waveform", …),
// fitted into `rect` in one colour. Light details of a filled symbol are cut out of it, so that
// the background shows through as in a glyph. An unknown name draws nothing.
void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint);
bool hasSymbol(const QString &name);
