// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

// The logic of the voice-activity meter: the attack/release envelope over the level, the travelling
// wave and the geometry of the brand mark and the seventeen bars. A view lays it out, draws what it
// holds after every `frameChanged`, and says when it is on screen; the frame ticks come from the
// platform clock and run only while the meter is on screen, active and allowed to move.
class VoiceActivityMeter final : public QObject {
    Q_OBJECT

public:
    static constexpr int barCount = 17;
    static constexpr double barWidth = 3.5;
    static constexpr double barCornerRadius = 1.75;
    static constexpr double markSide = 36;
    // The frame interval of the redraw timer (about 60 frames per second).
    static constexpr double frameInterval = 0.016;

    explicit VoiceActivityMeter(Clock &clock, QObject *parent = nullptr);
    ~VoiceActivityMeter() override;
    Q_DISABLE_COPY_MOVE(VoiceActivityMeter)

    void updateActivity(double level, bool active, bool reduceMotion);
    // Places the mark and redraws for a new size of the view.
    void layout(const QSizeF &size);
    // The view is now on screen: the frame ticks exist, running only while the meter moves.
    void startClock();
    // The view left the screen: no ticks remain.
    void stopClock();
    // One frame at `timestamp` (platform-clock seconds).
    void advanceEnvelope(double timestamp);

    double target() const { return m_target; }
    double envelope() const { return m_envelope; }
    double phase() const { return m_phase; }
    bool isActive() const { return m_active; }
    bool clockExists() const { return m_clockExists; }
    bool clockRunning() const { return !m_nextTick.isCancelled(); }

    QPointF markCentre() const { return m_markCentre; }
    double markScale() const { return m_markScale; }
    // The bar rectangles, empty when the view is too narrow to draw them.
    const QVector<QRectF> &bars() const { return m_bars; }

signals:
    void frameChanged();

private:
    bool shouldRun() const { return m_active && !m_reduceMotion; }
    void setClockPaused(bool paused);
    void scheduleTick();
    void renderMeter();

    Clock &m_clock;
    DelayedCall m_nextTick;
    bool m_clockExists = false;
    double m_target = 0;
    double m_envelope = 0;
    double m_phase = 0;
    double m_previousTime = 0;
    bool m_active = false;
    bool m_reduceMotion = false;
    QSizeF m_size;
    QPointF m_markCentre;
    double m_markScale = 1;
    QVector<QRectF> m_bars;
};
