// SPDX-License-Identifier: MIT
#include "overlay/views/SymbolArtwork.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace {

QString symbolPath(const QString &name) {
    // Symbols are SVG files in Qt's resource system, so hasSymbol and paintSymbol look up the same
    // path.
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// Dark strokes become the tint, light ones holes.
void tint(QImage &image, const QColor &color) {
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Coverage is alpha times darkness: opaque black gives 255, opaque white gives 0 (a
            // hole), and opaque gray 128 gives 127; it is then scaled by the tint's own alpha.
            const int coverage = qAlpha(line[x]) * (255 - qGray(line[x])) / 255;
            line[x] = qRgba(color.red(), color.green(), color.blue(), coverage * color.alpha() / 255);
        }
    }
}

} // namespace

bool hasSymbol(const QString &name) {
    return QFile::exists(symbolPath(name));
}

void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color) {
    QSvgRenderer renderer(symbolPath(name));
    // A symbol that cannot be loaded or an empty target returns without drawing.
    if (!renderer.isValid() || rect.isEmpty())
        return;
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    // The symbol is rendered in device pixels so it stays sharp on scaled screens: an 11-pixel
    // rect at ratio 2 becomes a 22 by 22 image; a painter without a device uses ratio 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The image painter ends with this block, before tint reads and rewrites the pixels.
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&imagePainter);
    }
    tint(image, color);
    // With the ratio set back, drawImage places the image at the rect's logical size.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(rect.topLeft(), image);
}
