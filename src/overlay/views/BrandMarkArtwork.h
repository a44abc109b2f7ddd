// SPDX-License-Identifier: MIT
#pragma once

class QPainter;
class QRectF;

// Draws the brand mark "BrandMark" fitted into `rect`, keeping its square aspect, centred.
void paintBrandMark(QPainter &painter, const QRectF &rect);
