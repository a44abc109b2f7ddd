// SPDX-License-Identifier: MIT
#include "paste/PasteShortcutTrace.h"

#include "diagnostics/DiagnosticsLog.h"
#include "paste/PasteSessionTag.h"

namespace {

constexpr quint16 vKeyCode = 9;

// Only the command bit is tested, so V with command plus other modifiers also counts.
bool isCommandV(const TracedKeyEvent &event) {
    return event.keyCode == vKeyCode && (event.flags & ModifierFlag::command);
}

} // namespace

PasteShortcutTrace::PasteShortcutTrace(const QUuid &id, qint64 pid, DiagnosticsLog &log)
    : m_id(id)
    , m_pid(pid)
    , m_log(log) {}

PasteShortcutTrace::~PasteShortcutTrace() = default;

void PasteShortcutTrace::install(ProcessKeyTrace &keyTrace) {
    // The callback captures this, so the tap must not outlive the trace; stop() and the destructor
    // release it.
    m_tap = keyTrace.createTap(m_pid, [this](const TracedKeyEvent &event) { handlePasteTraceEvent(event); });
    const QString pid = QString::number(m_pid);
    // Without a tap for the process, install logs once and returns with m_tap null, which makes a
    // later stop() silent.
    if (!m_tap) {
        m_log.logPasteDiagnostic(QStringLiteral("paste_event_trace_unavailable"), m_id,
                                 {{QStringLiteral("target_pid"), pid}});
        return;
    }
    // The started record is written only once the tap is switched on.
    m_tap->setEnabled(true);
    m_log.logPasteDiagnostic(
        QStringLiteral("paste_event_trace_started"), m_id,
        {{QStringLiteral("target_pid"), pid}, {QStringLiteral("duration_seconds"), QStringLiteral("20")}});
}

void PasteShortcutTrace::stop() {
    // Without a tap, whether install failed or stop already ran, nothing is logged, so the stopped
    // record appears at most once.
    if (!m_tap)
        return;
    m_tap->setEnabled(false);
    m_tap.reset();
    // Key downs and ups are counted separately: one full press of the shortcut reports 2.
    m_log.logPasteDiagnostic(QStringLiteral("paste_event_trace_stopped"), m_id,
                             {{QStringLiteral("shortcut_events"), QString::number(m_observed)}});
}

void PasteShortcutTrace::handlePasteTraceEvent(const TracedKeyEvent &event) {
    // When the tap reports it was disabled, the event is logged and the tap switched back on so
    // tracing goes on for the rest of its time; these events are not counted.
    if (event.type == KeyEvent::Type::tapDisabledByTimeout ||
        event.type == KeyEvent::Type::tapDisabledByUserInput) {
        m_log.logPasteDiagnostic(QStringLiteral("paste_event_trace_disabled"), m_id);
        if (m_tap)
            m_tap->setEnabled(true);
        return;
    }
    const bool keyEvent = event.type == KeyEvent::Type::keyDown || event.type == KeyEvent::Type::keyUp;
    // Diagnostics switched off mid-trace stop the counting and logging, though the tap stays
    // installed until stop().
    if (!m_log.isEnabled() || !keyEvent || !isCommandV(event))
        return;
    ++m_observed;
    // The tagged field compares the event's user data with the application's own paste tag,
    // telling its synthetic paste apart from one typed or posted by another source.
    m_log.logPasteDiagnostic(
        QStringLiteral("paste_shortcut_observed_at_target"), m_id,
        {{QStringLiteral("target_pid"), QString::number(m_pid)},
         {QStringLiteral("type"),
          event.type == KeyEvent::Type::keyDown ? QStringLiteral("key_down") : QStringLiteral("key_up")},
         {QStringLiteral("quillora_tagged"), DiagnosticsLog::boolText(event.userData == pasteSessionTag)},
         {QStringLiteral("source_pid"), QString::number(event.sourcePid)},
         {QStringLiteral("flags"), QString::number(event.flags)},
         {QStringLiteral("keyboard_type"), QString::number(event.keyboardType)},
         {QStringLiteral("event_timestamp_ns"), QString::number(event.timestampNs)}});
}
