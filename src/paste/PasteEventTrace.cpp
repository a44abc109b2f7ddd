// SPDX-License-Identifier: MIT
#include "paste/PasteEventTrace.h"

#include "diagnostics/DiagnosticsLog.h"
#include "paste/PasteShortcutTrace.h"
#include "platform/Clock.h"

PasteEventTrace::PasteEventTrace(Clock &clock, DiagnosticsLog &log, ProcessKeyTrace &keyTrace)
    : m_clock(clock)
    , m_log(log)
    , m_keyTrace(keyTrace) {}

PasteEventTrace::~PasteEventTrace() = default;

void PasteEventTrace::startPasteShortcutTrace(const QUuid &session,
                                              const std::optional<RunningApplication> &target) {
    // The earlier trace is stopped first, even when no new one starts, so a request with
    // diagnostics off or without a target still ends it.
    if (m_current) {
        m_current->stop();
        m_current.reset();
    }
    if (!m_log.isEnabled() || !target)
        return;
    m_current = std::make_shared<PasteShortcutTrace>(session, target->processId, m_log);
    m_current->install(m_keyTrace);
    // The timer holds only a weak pointer: with requests at 0 and 5 seconds, the first timer fires
    // at 20, finds the second trace current, and does nothing; the second stops at 25.
    m_clock.postAfter(traceDuration,
                      [this, trace = std::weak_ptr(m_current)] { stopPasteShortcutTraceIfCurrent(trace); });
}

void PasteEventTrace::stopPasteShortcutTraceIfCurrent(const std::weak_ptr<PasteShortcutTrace> &trace) {
    const std::shared_ptr<PasteShortcutTrace> candidate = trace.lock();
    // A trace already released, or replaced by a later request, is left alone.
    if (!candidate || candidate != m_current)
        return;
    m_current->stop();
    m_current.reset();
}
