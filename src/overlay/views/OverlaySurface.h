// SPDX-License-Identifier: MIT
#pragma once

class QPainter;
class QPainterPath;

// Fills `shape` with the overlay's light surface: translucent white where a compositor blends it,
// the opaque window background where windows cannot be translucent.
void paintOverlaySurface(QPainter &painter, const QPainterPath &shape, bool translucent);
