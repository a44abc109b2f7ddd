// SPDX-License-Identifier: MIT
#include "ui/StepHeader.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolArtwork.h"
#include "style/BrandPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {

constexpr qreal pillSpacing = 14;
constexpr qreal markerSpacing = 5;
constexpr qreal fontSize = 11;

} // namespace

StepHeader::StepHeader(QWidget *parent)
    : QWidget(parent)
    , m_font(systemFont(fontSize, QFont::Normal)) {
    setObjectName(QStringLiteral("stepHeader"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StepHeader::setPills(const QList<OnboardingModel::Pill> &pills) {
    if (pills == m_pills)
        return;
    m_pills = pills;
    setAccessibleName(OnboardingModel::headerText(m_pills));
    updateGeometry();
    update();
}

qreal StepHeader::markerWidth(const OnboardingModel::Pill &pill) const {
    return pill.passed ? fontSize : QFontMetricsF(m_font).horizontalAdvance(QString::number(pill.number));
}

QList<QRectF> StepHeader::pillRects() const {
    const QFontMetricsF metrics(m_font);
    QList<QRectF> rects;
    qreal x = 0;
    for (const OnboardingModel::Pill &pill : m_pills) {
        const qreal width = markerWidth(pill) + markerSpacing + metrics.horizontalAdvance(pill.title);
        rects.append(QRectF(x, 0, width, metrics.height()));
        x += width + pillSpacing;
    }
    return rects;
}

QSize StepHeader::sizeHint() const {
    const QList<QRectF> rects = pillRects();
    const qreal width = rects.isEmpty() ? 0 : rects.last().right();
    return QSize(int(std::ceil(width)), int(std::ceil(QFontMetricsF(m_font).height())));
}

void StepHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_font);
    const QList<QRectF> rects = pillRects();
    const qreal top = (height() - QFontMetricsF(m_font).height()) / 2;
    for (qsizetype i = 0; i < m_pills.size(); ++i) {
        const OnboardingModel::Pill &pill = m_pills[i];
        const QRectF rect = rects[i].translated(0, top);
        const QColor color = toQColor(pill.current ? brandBlue() : brandSlate());
        const qreal marker = markerWidth(pill);
        painter.setPen(color);
        if (pill.passed) {
            const QRectF symbol(rect.left(), rect.center().y() - marker / 2, marker, marker);
            paintSymbol(painter, symbol, QStringLiteral("checkmark"), toQColor(brandGreen()));
        } else {
            painter.drawText(QRectF(rect.left(), rect.top(), marker, rect.height()), Qt::AlignCenter,
                             QString::number(pill.number));
        }
        painter.drawText(rect.adjusted(marker + markerSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         pill.title);
    }
}
