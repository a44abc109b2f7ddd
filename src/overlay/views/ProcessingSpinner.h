// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QWidget>

// An indeterminate spinner; it turns on the platform clock only while it is on screen.
class QPainter;

class ProcessingSpinner final : public QWidget {
    Q_OBJECT

public:
    explicit ProcessingSpinner(Clock &clock, QWidget *parent = nullptr);
    ~ProcessingSpinner() override;

    bool isTurning() const { return !m_nextFrame.isCancelled(); }
    QSize sizeHint() const override { return QSize(36, 36); }
    // One frame of the spokes in `frame`, the newest spoke at `step`.
    static void paintSpokes(QPainter &painter, const QRectF &frame, const QColor &color, int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleFrame();

    Clock &m_clock;
    DelayedCall m_nextFrame;
    int m_step = 0;
};
