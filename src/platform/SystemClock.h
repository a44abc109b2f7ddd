// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

class QObject;

// The real clock: CLOCK_MONOTONIC for uptime, QTimer on the main thread for delays.
class SystemClock final : public Clock {
public:
    explicit SystemClock(QObject *mainThreadContext);

    double now() const override;
    QDateTime wallNow() const override;
    void post(std::function<void()> work) override;
    DelayedCall postAfter(double seconds, std::function<void()> work) override;

private:
    QObject *m_context;
};
