// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/VoiceActivityMeter.h"

#include <QWidget>

class Clock;
class MotionPreference;
class VoiceActivityModel;

// The meter of the overlay's top row: the brand mark and seventeen bars following the audio level.
// It draws what its meter holds; the meter's frame ticks run only while this view is on screen.
class VoiceActivityView final : public QWidget {
    Q_OBJECT

public:
    VoiceActivityView(VoiceActivityModel &audio, Clock &clock, const MotionPreference &motion,
                      QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    const VoiceActivityMeter &meter() const { return m_meter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateActivity();

    VoiceActivityModel &m_audio;
    const MotionPreference &m_motion;
    VoiceActivityMeter m_meter;
    bool m_active = false;
};
