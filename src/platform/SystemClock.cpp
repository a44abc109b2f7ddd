// SPDX-License-Identifier: MIT
#include "platform/SystemClock.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <ctime>

SystemClock::SystemClock(QObject *mainThreadContext)
    : m_context(mainThreadContext) {}

double SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QDateTime SystemClock::wallNow() const {
    return QDateTime::currentDateTimeUtc();
}

void SystemClock::post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

DelayedCall SystemClock::postAfter(double seconds, std::function<void()> work) {
    auto cancelled = std::make_shared<bool>(false);
    const int ms = int(std::lround(std::max(0.0, seconds) * 1000.0));
    auto startTimer = [context = m_context, ms, cancelled, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, context, [cancelled, work = std::move(work)] {
            if (!*cancelled)
                work();
        });
    };
    // On the main thread the delay counts from now, not from the end of the current event; a worker
    // posts, so that the timer is created on the main thread. The clock may be gone by then; the
    // context, which owns the queued call, is not.
    if (QThread::currentThread() == m_context->thread())
        startTimer();
    else
        post(std::move(startTimer));
    return DelayedCall(cancelled);
}
