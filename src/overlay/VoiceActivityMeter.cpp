// SPDX-License-Identifier: MIT
#include "overlay/VoiceActivityMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double firstBarX = 39;
// At this width or less there is no room for the bars.
constexpr double narrowestDrawnWidth = 40;
constexpr double tallestWave = 31;
constexpr double activeLift = 2;
constexpr double maximumStep = 0.05;
constexpr double firstStep = 1.0 / 60.0;
constexpr double riseTime = 0.1;
constexpr double fallTime = 0.28;
constexpr double phaseSpeed = 3.4;

// Levels between 0 and 1 are raised so that quiet speech still moves the bars. A level that is not a
// number counts as silence rather than poisoning the envelope for the rest of the session.
double targetFor(double level, bool active) {
    if (!active || !std::isfinite(level))
        return 0;
    return std::pow(std::clamp(level, 0.0, 1.0), 0.65);
}

// A hump over the row, highest near the middle bars.
double taper(double t) {
    return 0.35 + 0.65 * std::pow(std::sin(std::numbers::pi * (0.85 * t + 0.1)), 0.8);
}

} // namespace

VoiceActivityMeter::VoiceActivityMeter(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {}

VoiceActivityMeter::~VoiceActivityMeter() {
    stopClock();
}

void VoiceActivityMeter::updateActivity(double level, bool active, bool reduceMotion) {
    m_target = targetFor(level, active);
    m_active = active;
    m_reduceMotion = reduceMotion;
    if (m_clockExists)
        setClockPaused(!shouldRun());
    if (shouldRun())
        return;
    // A static frame: no smoothing under reduced motion, and no release animation when inactive.
    m_envelope = active ? m_target : 0;
    m_previousTime = 0;
    renderMeter();
}

void VoiceActivityMeter::layout(const QSizeF &size) {
    m_size = size;
    m_markCentre = QPointF(markSide / 2, size.height() / 2);
    renderMeter();
}

void VoiceActivityMeter::startClock() {
    stopClock();
    m_clockExists = true;
    setClockPaused(!shouldRun());
}

void VoiceActivityMeter::stopClock() {
    m_nextTick.cancel();
    m_nextTick = DelayedCall();
    m_clockExists = false;
    m_previousTime = 0;
}

void VoiceActivityMeter::setClockPaused(bool paused) {
    if (paused)
        m_nextTick.cancel();
    else if (!clockRunning())
        scheduleTick();
}

void VoiceActivityMeter::scheduleTick() {
    m_nextTick = m_clock.postAfter(frameInterval, [this] {
        m_nextTick = DelayedCall();
        advanceEnvelope(m_clock.now());
        if (m_clockExists && shouldRun() && !clockRunning())
            scheduleTick();
    });
}

void VoiceActivityMeter::advanceEnvelope(double timestamp) {
    // Capped, so that a stalled timer does not make the bars jump.
    const double dt = m_previousTime != 0 ? std::min(timestamp - m_previousTime, maximumStep) : firstStep;
    m_previousTime = timestamp;
    const double tau = m_target > m_envelope ? riseTime : fallTime;
    // The exponential form smooths the same at any frame rate.
    m_envelope += (1 - std::exp(-dt / tau)) * (m_target - m_envelope);
    m_phase += phaseSpeed * dt;
    renderMeter();
}

void VoiceActivityMeter::renderMeter() {
    const double width = m_size.width();
    if (width <= narrowestDrawnWidth) {
        m_bars.clear();
        emit frameChanged();
        return;
    }
    const double middle = m_size.height() / 2;
    const double bob = m_reduceMotion ? 0 : std::sin(0.7 * m_phase) * m_envelope * 0.8;
    m_markScale = 1 + 0.035 * m_envelope;
    m_markCentre = QPointF(markSide / 2, middle + bob);

    const double step = (width - firstBarX - barWidth) / (barCount - 1);
    m_bars.resize(barCount);
    for (int i = 0; i < barCount; ++i) {
        const double t = double(i) / (barCount - 1);
        const double w1 = std::sin(-0.82 * i + 1.6 * m_phase);
        const double w2 = std::sin(1.7 * i + 2.3 * m_phase);
        const double mix = 0.5 * (0.5 * w1 + 0.5) + 0.3 + 0.2 * (0.5 * w2 + 0.5);
        const double wave = tallestWave * m_envelope * mix + (m_active ? activeLift : 0);
        const double height = wave * taper(t) + barWidth;
        // The left bars follow the mark's bob, the last one not at all.
        const double centre = middle + bob * (1 - t);
        m_bars[i] = QRectF(firstBarX + i * step, centre - height / 2, barWidth, height);
    }
    emit frameChanged();
}
