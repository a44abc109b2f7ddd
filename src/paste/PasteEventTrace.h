// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QUuid>
#include <memory>
#include <optional>

class Clock;
class DiagnosticsLog;
class PasteShortcutTrace;
class ProcessKeyTrace;

// Starts a 20-second paste shortcut trace on the target of every paste request while diagnostics are
// on. At most one trace runs: the next request stops the current one.
class PasteEventTrace final {
public:
    PasteEventTrace(Clock &clock, DiagnosticsLog &log, ProcessKeyTrace &keyTrace);
    ~PasteEventTrace();
    Q_DISABLE_COPY_MOVE(PasteEventTrace)

    void startPasteShortcutTrace(const QUuid &session, const std::optional<RunningApplication> &target);

    const PasteShortcutTrace *currentPasteShortcutTrace() const { return m_current.get(); }

    static constexpr double traceDuration = 20.0;

private:
    void stopPasteShortcutTraceIfCurrent(const std::weak_ptr<PasteShortcutTrace> &trace);

    Clock &m_clock;
    DiagnosticsLog &m_log;
    ProcessKeyTrace &m_keyTrace;
    std::shared_ptr<PasteShortcutTrace> m_current;
};
