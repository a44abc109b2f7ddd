// SPDX-License-Identifier: MIT
#include "paste/PasteEventTrace.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeProcessKeyTrace.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "paste/PasteSessionTag.h"
#include "paste/PasteShortcutTrace.h"

#include <gtest/gtest.h>

namespace {

using Type = KeyEvent::Type;
// Only the key with code vKey counts as the paste shortcut. cKey is another key, held with the
// same modifier, that must not be counted.
constexpr quint16 vKey = 9;
constexpr quint16 cKey = 8;

// Every event carries the fixed timestamp 123456789, so the recorded event_timestamp_ns can be
// compared exactly.
TracedKeyEvent keyEvent(Type type, quint16 keyCode, quint64 flags, qint64 userData = 0) {
    TracedKeyEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.flags = flags;
    event.userData = userData;
    event.timestampNs = 123456789;
    return event;
}

// Metadata values are JSON strings. A missing field reads as an empty string, which makes the
// comparison fail.
QString metadata(const QJsonObject &record, const QString &field) {
    return record[QStringLiteral("metadata")].toObject()[field].toString();
}

// The trace reads the virtual clock, writes to the log over fakes, and installs its taps through
// the fake key trace. The target editor has pid 4711.
class PasteEventTraceTest : public ::testing::Test {
protected:
    QList<QJsonObject> records(const QString &event) { return diagnostics.records(event); }

    VirtualClock clock;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakeProcessKeyTrace keyTrace;
    PasteEventTrace trace{clock, diagnostics.log, keyTrace};
    const RunningApplication editor{4711, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    const QUuid session = QUuid::createUuid();
};

// Of the six events delivered, three count: key down and key up of v with command, and key down of
// v with command and shift. Key v without modifiers, key c with command and a flagsChanged event
// are left out.
TEST_F(PasteEventTraceTest, RecordsPasteShortcutsAtTheTargetForTwentySeconds) {
    trace.startPasteShortcutTrace(session, editor);
    const QJsonObject started = records(QStringLiteral("paste_event_trace_started")).value(0);
    EXPECT_EQ(metadata(started, QStringLiteral("target_pid")), u"4711");
    EXPECT_EQ(metadata(started, QStringLiteral("duration_seconds")), u"20");

    const quint64 command = ModifierFlag::command;
    keyTrace.deliver(4711, keyEvent(Type::keyDown, vKey, command, pasteSessionTag));
    keyTrace.deliver(4711, keyEvent(Type::keyUp, vKey, command, pasteSessionTag));
    keyTrace.deliver(4711, keyEvent(Type::keyDown, vKey, command | ModifierFlag::shift));
    keyTrace.deliver(4711, keyEvent(Type::keyDown, vKey, 0));
    keyTrace.deliver(4711, keyEvent(Type::keyDown, cKey, command));
    keyTrace.deliver(4711, keyEvent(Type::flagsChanged, vKey, command));

    const QList<QJsonObject> observed = records(QStringLiteral("paste_shortcut_observed_at_target"));
    ASSERT_EQ(observed.size(), 3);
    // quillora_tagged is true only for events whose user data is pasteSessionTag. Flags are the
    // raw modifier mask in decimal: 1048576 is command alone, and 1179648 adds shift.
    EXPECT_EQ(observed[0][QStringLiteral("metadata")].toObject(),
              (QJsonObject{{QStringLiteral("target_pid"), QStringLiteral("4711")},
                           {QStringLiteral("type"), QStringLiteral("key_down")},
                           {QStringLiteral("quillora_tagged"), QStringLiteral("true")},
                           {QStringLiteral("source_pid"), QStringLiteral("0")},
                           {QStringLiteral("flags"), QStringLiteral("1048576")},
                           {QStringLiteral("keyboard_type"), QStringLiteral("0")},
                           {QStringLiteral("event_timestamp_ns"), QStringLiteral("123456789")}}));
    EXPECT_EQ(metadata(observed[1], QStringLiteral("type")), u"key_up");
    EXPECT_EQ(metadata(observed[2], QStringLiteral("quillora_tagged")), u"false");
    EXPECT_EQ(metadata(observed[2], QStringLiteral("flags")), u"1179648");

    // The tap still exists at 19.9 s and is gone at exactly 20 s. The stop record then reports the
    // three shortcut events counted.
    clock.advance(19.9);
    EXPECT_TRUE(keyTrace.tap(4711));
    clock.advance(0.1);
    EXPECT_FALSE(keyTrace.tap(4711));
    EXPECT_EQ(trace.currentPasteShortcutTrace(), nullptr);
    EXPECT_EQ(metadata(records(QStringLiteral("paste_event_trace_stopped")).value(0),
                       QStringLiteral("shortcut_events")),
              u"3");
}

// Starting a second trace stops the first at once and logs its count of 1. The first trace's own
// 20 s timer, due at 20 s, must then do nothing. The second trace stops at 5 + 20 = 25 s with a
// count of 0.
TEST_F(PasteEventTraceTest, ANewPasteStopsTheTraceBeforeIt) {
    trace.startPasteShortcutTrace(session, editor);
    keyTrace.deliver(4711, keyEvent(Type::keyDown, vKey, ModifierFlag::command, pasteSessionTag));
    clock.advance(5);
    const QUuid second = QUuid::createUuid();
    trace.startPasteShortcutTrace(second, editor);

    QList<QJsonObject> stopped = records(QStringLiteral("paste_event_trace_stopped"));
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(metadata(stopped[0], QStringLiteral("shortcut_events")), u"1");
    clock.advance(15); // the first trace's timer finds it is no longer current
    EXPECT_EQ(records(QStringLiteral("paste_event_trace_stopped")).size(), 1);
    EXPECT_EQ(trace.currentPasteShortcutTrace()->id(), second);
    clock.advance(5);
    stopped = records(QStringLiteral("paste_event_trace_stopped"));
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_EQ(metadata(stopped[1], QStringLiteral("shortcut_events")), u"0");
}

// Without a target, no tap is created and nothing is logged.
TEST_F(PasteEventTraceTest, NoTraceWithoutTargetOrWithDiagnosticsOff) {
    trace.startPasteShortcutTrace(session, std::nullopt);
    EXPECT_EQ(keyTrace.created, 0);
    EXPECT_TRUE(diagnostics.records().isEmpty());

    trace.startPasteShortcutTrace(session, editor);
    ASSERT_TRUE(keyTrace.tap(4711));
    // With diagnostics off, a new start still stops the running trace and removes its tap, but
    // creates no new one, so created stays at 1.
    diagnostics.standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), false);
    trace.startPasteShortcutTrace(QUuid::createUuid(), editor);
    EXPECT_TRUE(keyTrace.taps.isEmpty()); // the earlier trace is stopped all the same
    EXPECT_EQ(keyTrace.created, 1);
    EXPECT_EQ(trace.currentPasteShortcutTrace(), nullptr);
}

// Switching diagnostics off mid-trace stops the counting but not the tap; the tap lives until its
// 20 s timer runs out.
TEST_F(PasteEventTraceTest, SwitchingDiagnosticsOffStopsCountingButKeepsTheTap) {
    trace.startPasteShortcutTrace(session, editor);
    diagnostics.standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), false);
    keyTrace.deliver(4711, keyEvent(Type::keyDown, vKey, ModifierFlag::command));
    EXPECT_EQ(trace.currentPasteShortcutTrace()->observed(), 0);
    EXPECT_TRUE(keyTrace.tap(4711));
    clock.advance(20);
    EXPECT_FALSE(keyTrace.tap(4711));
}

// A timeout that disables the tap makes the handler re-enable it and log
// paste_event_trace_disabled. The disabling event itself is not counted as a shortcut.
TEST_F(PasteEventTraceTest, ADisabledTapIsEnabledAgainWithoutCounting) {
    trace.startPasteShortcutTrace(session, editor);
    FakeProcessKeyTrace::FakeTap *tap = keyTrace.tap(4711);
    tap->enabled = false;
    tap->handler(keyEvent(Type::tapDisabledByTimeout, vKey, ModifierFlag::command));
    EXPECT_TRUE(tap->enabled);
    EXPECT_EQ(records(QStringLiteral("paste_event_trace_disabled")).size(), 1);
    EXPECT_EQ(trace.currentPasteShortcutTrace()->observed(), 0);
}

// When no tap can be installed, only paste_event_trace_unavailable is logged; no started or
// stopped record follows, even after the 20 s window.
TEST_F(PasteEventTraceTest, AnUnavailableTapIsRecordedAndNeverStopped) {
    keyTrace.available = false;
    trace.startPasteShortcutTrace(session, editor);
    EXPECT_EQ(metadata(records(QStringLiteral("paste_event_trace_unavailable")).value(0),
                       QStringLiteral("target_pid")),
              u"4711");
    clock.advance(20);
    EXPECT_TRUE(records(QStringLiteral("paste_event_trace_started")).isEmpty());
    EXPECT_TRUE(records(QStringLiteral("paste_event_trace_stopped")).isEmpty());
}

} // namespace
