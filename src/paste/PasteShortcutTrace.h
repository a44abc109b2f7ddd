// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessKeyTrace.h"

#include <QUuid>
#include <memory>

class DiagnosticsLog;

// A listen-only trace of the paste shortcuts that reach one process, written to the diagnostics log.
class PasteShortcutTrace final {
public:
    PasteShortcutTrace(const QUuid &id, qint64 pid, DiagnosticsLog &log);
    ~PasteShortcutTrace();
    Q_DISABLE_COPY_MOVE(PasteShortcutTrace)

    void install(ProcessKeyTrace &keyTrace);
    void stop();
    void handlePasteTraceEvent(const TracedKeyEvent &event);

    QUuid id() const { return m_id; }
    qint64 pid() const { return m_pid; }
    int observed() const { return m_observed; }

private:
    const QUuid m_id;
    const qint64 m_pid;
    DiagnosticsLog &m_log;
    std::unique_ptr<ProcessKeyTrace::Tap> m_tap;
    int m_observed = 0;
};
