// SPDX-License-Identifier: MIT
#include "app/HotkeyRecorder.h"

#include "FakeHotkeySettings.h"
#include "FakeLocalKeyMonitor.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace ModifierFlag;
constexpr quint16 keyX = 7;
constexpr quint16 keyY = 16;
constexpr quint16 keyJ = 38;
constexpr quint16 escape = 53;

KeyEvent keyDown(quint16 keyCode, quint64 flags) {
    return {KeyEvent::Type::keyDown, keyCode, flags};
}

KeyEvent flagsChanged(quint16 keyCode, quint64 flags) {
    return {KeyEvent::Type::flagsChanged, keyCode, flags};
}

class HotkeyRecorderTest : public ::testing::Test {
protected:
    std::unique_ptr<HotkeyRecorder> makeRecorder(bool modeSwitchRow) {
        HotkeyManager &manager = modeSwitchRow ? settings.modeSwitch : settings.polished;
        auto recorder = std::make_unique<HotkeyRecorder>(settings, monitor, manager, false,
                                                         QStringLiteral("Change"), modeSwitchRow);
        recorder->setOnRecorded([this] { ++recorded; });
        return recorder;
    }

    FakeHotkeySettings settings;
    FakeLocalKeyMonitor monitor;
    int recorded = 0;
};

} // namespace

TEST_F(HotkeyRecorderTest, ProposalRules) {
    const HotkeyConfig ctrlOptSpace = HotkeyConfig::combo(49, control | option);
    const HotkeyConfig ctrlOptJ = HotkeyConfig::combo(keyJ, control | option);
    settings.tap.takenCombination = KeyCombination{keyJ, control | option};
    struct Case {
        const char *name;
        bool modeSwitchRow;
        HotkeyConfig polished;
        HotkeyConfig modeSwitch;
        bool modeSwitchEnabled;
        HotkeyConfig proposal;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"Shift alone is no modifier", true, HotkeyConfig::fnKey(), HotkeyConfig::modeSwitchDefault(), true,
         HotkeyConfig::combo(keyX, shift), HotkeyRecorder::modifierRequiredMessage},
        {"fn where a modifier is required", true, HotkeyConfig::fnKey(), HotkeyConfig::modeSwitchDefault(),
         true, HotkeyConfig::fnKey(), HotkeyRecorder::modifierRequiredMessage},
        {"Control+Option+Y for the mode switch",
         true,
         HotkeyConfig::fnKey(),
         HotkeyConfig::modeSwitchDefault(),
         true,
         HotkeyConfig::combo(keyY, control | option),
         {}},
        {"the hold-to-talk shortcut for the mode switch", true, ctrlOptSpace,
         HotkeyConfig::modeSwitchDefault(), true, ctrlOptSpace, HotkeyRecorder::shortcutTakenMessage},
        {"the shortcut of an enabled mode switch", false, HotkeyConfig::fnKey(), ctrlOptSpace, true,
         ctrlOptSpace, HotkeyRecorder::shortcutTakenMessage},
        {"the shortcut of a disabled mode switch",
         false,
         HotkeyConfig::fnKey(),
         ctrlOptSpace,
         false,
         ctrlOptSpace,
         {}},
        {"a plain key where none is required",
         false,
         HotkeyConfig::fnKey(),
         HotkeyConfig::modeSwitchDefault(),
         true,
         HotkeyConfig::combo(keyY, 0),
         {}},
        {"the row's own shortcut again",
         false,
         ctrlOptSpace,
         HotkeyConfig::modeSwitchDefault(),
         true,
         ctrlOptSpace,
         {}},
        {"fn for the hold-to-talk key",
         false,
         ctrlOptSpace,
         HotkeyConfig::modeSwitchDefault(),
         true,
         HotkeyConfig::fnKey(),
         {}},
        // The decision compares the device-independent bits only: these two would fire on one press.
        {"stored with device-dependent bits", false, HotkeyConfig::fnKey(),
         HotkeyConfig::combo(49, control | option | 0x1), true, ctrlOptSpace,
         HotkeyRecorder::shortcutTakenMessage},
        // Another application holds Control+Option+J: the mode switch could never keep it from the
        // others, while the hold-to-talk key only listens.
        {"held by another application", true, HotkeyConfig::fnKey(), HotkeyConfig::modeSwitchDefault(), true,
         ctrlOptJ, HotkeyRecorder::heldElsewhereMessage},
        {"held by another application, for the hold-to-talk key",
         false,
         HotkeyConfig::fnKey(),
         HotkeyConfig::modeSwitchDefault(),
         true,
         ctrlOptJ,
         {}},
        // A stored shortcut that asks for Caps Lock never fires, so it takes nothing.
        {"stored with Caps Lock",
         false,
         HotkeyConfig::fnKey(),
         HotkeyConfig::combo(49, control | option | capsLock),
         true,
         ctrlOptSpace,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.polished.setConfig(c.polished);
        settings.modeSwitch.setConfig(c.modeSwitch);
        settings.modeSwitchEnabled = c.modeSwitchEnabled;
        recorded = 0;
        HotkeyManager &manager = c.modeSwitchRow ? settings.modeSwitch : settings.polished;
        const HotkeyConfig before = manager.config();
        auto recorder = makeRecorder(c.modeSwitchRow);
        recorder->startRecording();

        recorder->proposeRecordedHotkey(c.proposal);

        EXPECT_EQ(recorder->validationMessage(), c.message);
        const bool accepted = c.message.isEmpty();
        EXPECT_EQ(manager.config(), accepted ? c.proposal : before);
        EXPECT_EQ(recorded, accepted ? 1 : 0);
        EXPECT_EQ(recorder->isRecording(), !accepted);
        EXPECT_EQ(monitor.isInstalled(), !accepted);
    }
}

TEST_F(HotkeyRecorderTest, KeyEventsWhileRecording) {
    struct Case {
        const char *name;
        KeyEvent event;
        std::optional<HotkeyConfig> stored; // none: nothing recorded
        bool stillRecording;
    };
    const Case cases[] = {
        {"Control alone", flagsChanged(59, control), std::nullopt, true},
        {"the fn key", flagsChanged(63, fn), HotkeyConfig::fnKey(), false},
        {"Escape", keyDown(escape, 0), std::nullopt, false},
        {"Caps Lock held with a combination", keyDown(keyY, capsLock | shift | control | fn),
         HotkeyConfig::combo(keyY, shift | control), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.polished.setConfig(HotkeyConfig::combo(keyX, command));
        const HotkeyConfig before = settings.polished.config();
        auto recorder = makeRecorder(false);
        recorder->startRecording();
        ASSERT_TRUE(monitor.isExclusive());

        EXPECT_EQ(monitor.send(c.event), TapDecision::swallow);

        EXPECT_EQ(settings.polished.config(), c.stored.value_or(before));
        EXPECT_EQ(recorder->isRecording(), c.stillRecording);
        EXPECT_EQ(settings.recordingHotkey, c.stillRecording);
        EXPECT_TRUE(recorder->validationMessage().isEmpty());
    }
}

TEST_F(HotkeyRecorderTest, RecordingPausesTheHotkeysUntilItEnds) {
    auto recorder = makeRecorder(true);
    EXPECT_EQ(recorder->title(), u"Change");
    EXPECT_EQ(recorder->helpText(), u"Record a keyboard shortcut");

    recorder->startRecording();
    EXPECT_EQ(settings.recordingsBegun, 1);
    EXPECT_EQ(recorder->title(), u"Press shortcut…");
    EXPECT_EQ(recorder->symbolName(), u"record.circle");
    EXPECT_EQ(recorder->helpText(), u"Press a shortcut, or Escape to cancel.");
    // A refusal keeps recording; the next proposal replaces the message.
    monitor.send(keyDown(keyX, shift));
    EXPECT_EQ(recorder->validationMessage(), HotkeyRecorder::modifierRequiredMessage);
    // A second press of the button ends it without a message.
    recorder->startRecording();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(monitor.isInstalled());
    EXPECT_TRUE(recorder->validationMessage().isEmpty());
    EXPECT_EQ(settings.recordingsEnded, 1);
    EXPECT_EQ(recorder->symbolName(), u"pencil");

    // Going away while recording re-arms the hotkeys too.
    recorder->startRecording();
    recorder.reset();
    EXPECT_FALSE(monitor.isInstalled());
    EXPECT_EQ(settings.recordingsEnded, 2);
    EXPECT_FALSE(settings.recordingHotkey);
}

TEST_F(HotkeyRecorderTest, GlobeButtonWorksWithoutRecording) {
    settings.polished.setConfig(HotkeyConfig::combo(keyX, command));
    auto recorder = makeRecorder(false);
    recorder->chooseGlobe();
    EXPECT_EQ(settings.polished.config(), HotkeyConfig::fnKey());
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(settings.recordingsEnded, 0);
}
