// SPDX-License-Identifier: MIT
#include "ui/KeycapRow.h"

#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "ui/Keycap.h"

#include <QPainter>

KeycapRow::KeycapRow(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("keycapRow"));
}

KeycapRow::~KeycapRow() = default;

void KeycapRow::set(const QStringList &labels, const QString &text) {
    m_keycaps.clear();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto keycap = std::make_unique<Keycap>(labels[i], toQColor(brandBlue()));
        keycap->resize(keycap->sizeHint());
        m_keycaps.push_back(std::move(keycap));
    }
    setAccessibleName(text);
    setToolTip(text);
    updateGeometry();
    update();
}

QStringList KeycapRow::labels() const {
    QStringList labels;
    for (const auto &keycap : m_keycaps)
        labels << keycap->label();
    return labels;
}

QSize KeycapRow::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const auto &keycap : m_keycaps) {
        width += keycap->width() + (width > 0 ? spacing : 0);
        height = std::max(height, keycap->height());
    }
    return {width, height};
}

void KeycapRow::paintEvent(QPaintEvent *) {
    // Painted here rather than through QWidget::render, whose offset on a widget's painter is taken from
    // the window's origin, not the row's.
    QPainter painter(this);
    int x = 0;
    for (const auto &keycap : m_keycaps) {
        painter.save();
        painter.translate(QPoint(x, (height() - keycap->height()) / 2));
        keycap->paint(painter, palette());
        painter.restore();
        x += keycap->width() + spacing;
    }
}
