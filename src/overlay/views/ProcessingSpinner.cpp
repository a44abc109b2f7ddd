// SPDX-License-Identifier: MIT
#include "overlay/views/ProcessingSpinner.h"
#include "overlay/views/OverlayColors.h"

#include <QPainter>
#include <QtMath>

namespace {

// Twelve spokes stepped every twelfth of a second, so the darkest spoke goes once round each
// second.
constexpr int spokes = 12;
constexpr double frameInterval = 1.0 / 12.0;

} // namespace

ProcessingSpinner::ProcessingSpinner(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock) {
    setObjectName(QStringLiteral("processingSpinner"));
    setAccessibleName(QStringLiteral("Processing"));
    setFixedSize(36, 36);
}

ProcessingSpinner::~ProcessingSpinner() {
    // The pending frame call captures `this`, so it is cancelled before the widget goes away.
    m_nextFrame.cancel();
}

void ProcessingSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A chain is started only if none is pending, so a second show does not add a second chain
    // that would double the speed.
    if (!isTurning())
        scheduleFrame();
}

void ProcessingSpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Breaking the chain here makes isTurning false, so the next show starts it again.
    m_nextFrame.cancel();
}

void ProcessingSpinner::scheduleFrame() {
    // Each frame posts the next one, and m_nextFrame always holds the newest call, so a single
    // cancel stops the whole chain.
    m_nextFrame = m_clock.postAfter(frameInterval, [this] {
        m_step = (m_step + 1) % spokes;
        update();
        scheduleFrame();
    });
}

void ProcessingSpinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintSpokes(painter, QRectF(rect()), overlayPrimaryTextColor(), m_step);
}

void ProcessingSpinner::paintSpokes(QPainter &painter, const QRectF &frame, const QColor &color, int step) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.center());
    // The radius leaves a 2-pixel margin: in the 36-pixel widget, outer is 16 and the thickness is
    // max(1.5, 16 * 3 / 16) = 3.
    const qreal outer = std::min(frame.width(), frame.height()) / 2.0 - 2;
    // 3 pixels in the overlay's spinner, thinner in a small indicator.
    const qreal thickness = std::max(1.5, outer * 3 / 16);
    for (int i = 0; i < spokes; ++i) {
        // Spoke i gets 0.15 + 0.7 * d / 11 of the colour's alpha, where d = (i - step + 12) % 12;
        // with step 3, spoke 2 gets 0.85 and spoke 3 gets 0.15, and the darkest spoke moves one
        // place each frame.
        QColor spoke = color;
        // The newest spoke is darkest, the trail fades.
        spoke.setAlphaF(
            float(color.alphaF() * (0.15 + 0.7 * ((i - step + spokes) % spokes) / double(spokes - 1))));
        painter.setPen(QPen(spoke, thickness, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points right and the others follow clockwise in Qt's downward y axis; each runs
        // from 55% of the radius out to the radius.
        const qreal angle = 2 * M_PI * i / spokes;
        painter.drawLine(QPointF(std::cos(angle), std::sin(angle)) * outer * 0.55,
                         QPointF(std::cos(angle), std::sin(angle)) * outer);
    }
    painter.restore();
}
