// SPDX-License-Identifier: MIT
#include "overlay/views/BrandMarkArtwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QSvgRenderer &brandMarkRenderer() {
    // Loaded once on first use and shared by all later paints; the aspect mode is set again on
    // each call.
    static QSvgRenderer renderer(QStringLiteral(":/brand/BrandMark.svg"));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    return renderer;
}

} // namespace

void paintBrandMark(QPainter &painter, const QRectF &rect) {
    brandMarkRenderer().render(&painter, rect);
}
