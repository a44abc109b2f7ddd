// SPDX-License-Identifier: MIT
#include "overlay/views/VoiceActivityView.h"
#include "overlay/VoiceActivityModel.h"
#include "overlay/views/BrandMarkArtwork.h"
#include "overlay/views/ColorConversion.h"
#include "platform/MotionPreference.h"
#include "style/BrandPalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// The meter is fed from two places, level signals of the audio model and setActive, both through
// updateActivity; the meter's frame signal only schedules repaints.
VoiceActivityView::VoiceActivityView(VoiceActivityModel &audio, Clock &clock, const MotionPreference &motion,
                                     QWidget *parent)
    : QWidget(parent)
    , m_audio(audio)
    , m_motion(motion)
    , m_meter(clock) {
    setObjectName(QStringLiteral("voiceActivity"));
    connect(&m_audio, &VoiceActivityModel::levelChanged, this, &VoiceActivityView::updateActivity);
    connect(&m_meter, &VoiceActivityMeter::frameChanged, this, qOverload<>(&QWidget::update));
    // Run once here so the accessible name and the meter's state are set before the first level
    // signal arrives.
    updateActivity();
}

void VoiceActivityView::setActive(bool active) {
    m_active = active;
    updateActivity();
}

void VoiceActivityView::updateActivity() {
    setAccessibleName(m_active ? QStringLiteral("Listening to your voice") : QStringLiteral("Speech status"));
    // Reduce motion is read on every call rather than cached, so a changed preference takes effect
    // at the next level change or setActive.
    m_meter.updateActivity(m_audio.level(), m_active, m_motion.reduceMotion());
}

QSize VoiceActivityView::sizeHint() const {
    return QSize(150, 38);
}

void VoiceActivityView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Bar and mark geometry come from the meter, so it must be laid out again for the new size
    // before the next paint.
    m_meter.layout(size());
}

void VoiceActivityView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Frame ticks run only between show and hide, so a hidden overlay drives no animation.
    m_meter.startClock();
}

void VoiceActivityView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_meter.stopClock();
}

void VoiceActivityView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark's side is the meter's constant times its current scale; at a scale of 0.5 the mark
    // is drawn at half size, still centred on the meter's point.
    const qreal markSide = VoiceActivityMeter::markSide * m_meter.markScale();
    QRectF mark(0, 0, markSide, markSide);
    mark.moveCenter(m_meter.markCentre());
    paintBrandMark(painter, mark);

    // With no bars only the mark is drawn.
    if (m_meter.bars().isEmpty())
        return;
    // All bars go into one path so a single fill lays one gradient across them instead of
    // restarting it in each bar.
    QPainterPath bars;
    for (const QRectF &bar : m_meter.bars())
        bars.addRoundedRect(bar, VoiceActivityMeter::barCornerRadius, VoiceActivityMeter::barCornerRadius);
    // Light at the top left, full brand blue at the bottom right.
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    // The stops sit at the widget's corners, not the bars' bounds: in a 150 by 38 widget a bar at
    // the centre (75, 19) gets the colour halfway between the two.
    gradient.setColorAt(0, toQColor(brandBlueLight()));
    gradient.setColorAt(1, toQColor(brandBlue()));
    painter.fillPath(bars, gradient);
}
