// SPDX-License-Identifier: MIT
#include "Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Returns as soon as the condition holds. Events are processed in slices of at most 10 ms, with a
// 1 ms sleep between polls. After the deadline the condition is checked once more, so work
// finished during the last slice still counts.
bool waitUntil(const std::function<bool()> &condition, double seconds) {
    QDeadlineTimer deadline(qint64(seconds * 1000.0));
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
