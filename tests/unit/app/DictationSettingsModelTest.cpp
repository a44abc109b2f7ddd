// SPDX-License-Identifier: MIT
#include "app/DictationSettingsModel.h"

#include "FakeHotkeySettings.h"
#include "FakeKeyboardLayout.h"
#include "FakeLocalKeyMonitor.h"
#include "FakeMotionPreference.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace ModifierFlag;

class DictationSettingsModelTest : public ::testing::Test {
protected:
    DictationSettingsModelTest() {
        // Keycode 7 maps to "x" and 16 to "y"; keycaps show the key upper-cased, so the default
        // mode switch ends in "X" and shortcuts on 16 end in "Y".
        layout.characters = {{7, QStringLiteral("x")}, {16, QStringLiteral("y")}};
    }

    FakeHotkeySettings settings;
    FakeLocalKeyMonitor monitor;
    FakeKeyboardLayout layout;
    FakeMotionPreference motion;
    // Declared last, so the fakes it is given are constructed before it.
    DictationSettingsModel model{settings, monitor, layout, motion};
};

} // namespace

TEST_F(DictationSettingsModelTest, DefaultsShowTheHoldKeyAndACollapsedScreenAwareSection) {
    EXPECT_EQ(model.holdToTalk().keycaps(), QStringList{QStringLiteral("Right Ctrl")});
    EXPECT_EQ(model.holdToTalk().keycapsText(), u"Right Ctrl");
    EXPECT_EQ(model.holdToTalk().recorder().title(), u"Change");
    EXPECT_FALSE(model.holdToTalk().showsRemoveButton());
    EXPECT_FALSE(model.optionsExpanded());
    // Both the expanded state and its text form start collapsed, with Screen aware as the chosen
    // option.
    EXPECT_EQ(model.expandedValue(), u"Collapsed");
    EXPECT_EQ(model.optionTitle(), u"Screen aware");
    EXPECT_EQ(model.optionSymbol(), u"macwindow");
    EXPECT_EQ(model.modeSwitch().keycaps(),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("X")}));
    EXPECT_EQ(model.modeSwitch().keycapsText(), u"Ctrl+Alt+X");
}

TEST_F(DictationSettingsModelTest, ModifierKeycapsFollowTheFixedOrder) {
    struct Case {
        quint64 flags;
        QStringList keycaps;
    };
    // However the flags are combined, keycaps come out as Ctrl, Alt, Shift, Super and then the
    // key.
    const Case cases[] = {
        {command | shift | option | control,
         {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Super"),
          QStringLiteral("Y")}},
        {shift | command, {QStringLiteral("Shift"), QStringLiteral("Super"), QStringLiteral("Y")}},
        // Device-dependent bits name no modifier.
        {control | 0x1 | 0x2000, {QStringLiteral("Ctrl"), QStringLiteral("Y")}},
    };
    for (const Case &c : cases) {
        // Each case sets a new combo on key 16, and the row must show it without a refresh.
        settings.modeSwitch.setConfig(HotkeyConfig::combo(16, c.flags));
        EXPECT_EQ(model.modeSwitch().keycaps(), c.keycaps);
    }
}

TEST_F(DictationSettingsModelTest, ModeSwitchRowFollowsItsSwitch) {
    ShortcutSettingModel &row = model.modeSwitch();
    QSignalSpy changes(&row, &ShortcutSettingModel::changed);
    // Removing the shortcut switches the feature off and puts the default combo back instead of
    // leaving it empty.
    row.removeShortcut();
    EXPECT_FALSE(settings.modeSwitchEnabled);
    EXPECT_EQ(settings.modeSwitch.config(), HotkeyConfig::modeSwitchDefault());
    EXPECT_TRUE(row.showsNotSet());
    EXPECT_FALSE(row.showsRemoveButton());
    EXPECT_EQ(row.recorder().title(), u"Set shortcut");
    EXPECT_FALSE(changes.isEmpty());

    // Recording a shortcut switches the feature on.
    row.recorder().startRecording();
    // A key-down while recording is what stores the combo, and for this row it also turns the
    // switch back on.
    monitor.send({KeyEvent::Type::keyDown, 16, control | option});
    EXPECT_TRUE(settings.modeSwitchEnabled);
    EXPECT_FALSE(row.showsNotSet());
    EXPECT_TRUE(row.showsRemoveButton());
    EXPECT_EQ(row.recorder().title(), u"Change");
    EXPECT_EQ(row.keycaps(),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Y")}));

    // The hold-to-talk row records without touching the switch.
    settings.modeSwitchEnabled = false;
    model.holdToTalk().recorder().startRecording();
    monitor.send({KeyEvent::Type::keyDown, 16, command});
    EXPECT_FALSE(settings.modeSwitchEnabled);
    // The hold-to-talk row stores its combo in settings.polished.
    EXPECT_EQ(settings.polished.config(), HotkeyConfig::combo(16, command));
}

TEST_F(DictationSettingsModelTest, TilesStoreTheModeEvenWhenAlreadySelected) {
    QSignalSpy modes(&model, &DictationSettingsModel::modeChanged);
    // Screen aware is already chosen by default, yet choosing it again is still stored and
    // signalled, as the two stored modes and two signals show.
    model.chooseMode(true);
    model.chooseMode(false);
    EXPECT_EQ(settings.storedModes, (QList<bool>{true, false}));
    EXPECT_EQ(model.optionTitle(), u"Speech to text");
    EXPECT_EQ(model.optionSymbol(), u"waveform");
    EXPECT_EQ(modes.size(), 2);

    // A mode flipped elsewhere shows once the coordinator says so.
    settings.screenAware = true;
    // refresh re-reads the stored mode, after which the title follows the change.
    model.refresh();
    EXPECT_EQ(model.optionTitle(), u"Screen aware");
}

TEST_F(DictationSettingsModelTest, SectionCollapsesWhenTheMainWindowCloses) {
    // The section animates for 0.22 seconds, or not at all when reduced motion is asked for.
    EXPECT_DOUBLE_EQ(model.animationDuration(), 0.22);
    motion.reduce = true;
    EXPECT_DOUBLE_EQ(model.animationDuration(), 0.0);

    model.toggleOptionsExpanded();
    EXPECT_TRUE(model.optionsExpanded());
    EXPECT_EQ(model.expandedValue(), u"Expanded");
    // Closing the main window collapses the options section.
    model.mainWindowWillClose();
    EXPECT_FALSE(model.optionsExpanded());
}
