// SPDX-License-Identifier: MIT
// The shortcut recorder of the dictation settings over the real hotkeys of the test session's X server:
// keys typed with xdotool into our window are recorded, and the recorded shortcut then works elsewhere.
#include "DesktopTools.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeDefaultsStore.h"
#include "FakeMotionPreference.h"
#include "FakePrivacySettingsOpener.h"
#include "OtherXClient.h"
#include "TestEnvironment.h"
#include "Wait.h"
#include "XevWindow.h"
#include "app/DictationSettingsModel.h"
#include "app/HotkeySettings.h"
#include "dictation/HotkeyManager.h"
#include "platform/SystemClock.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XkbKeyboardLayout.h"
#include "ui/DictationSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <X11/X.h>
#include <gtest/gtest.h>

namespace {

using desktop::xdotool;

constexpr quint8 x11KeyX = 53;
constexpr quint8 x11KeyY = 29;
constexpr quint8 x11KeyJ = 44;
constexpr quint8 x11Shift = 50;
constexpr quint8 x11Control = 37;
constexpr quint8 x11Alt = 64;
constexpr quint8 x11Escape = 9;

// The coordinator's part in recording: both hotkeys stop while recording and arm again after it; the
// mode-switch shortcut flips the mode.
class ArmingSettings final : public HotkeySettings {
public:
    ArmingSettings(HotkeyManager &polished, HotkeyManager &modeSwitch)
        : m_polished(polished)
        , m_modeSwitch(modeSwitch) {
        m_modeSwitch.setOnPress([this] { screenAware = !screenAware; });
    }

    HotkeyManager &polishedHotkeys() override { return m_polished; }
    HotkeyManager &modeSwitchHotkeys() override { return m_modeSwitch; }
    bool quilloraEnabled() const override { return screenAware; }
    void setQuilloraEnabled(bool enabled) override { screenAware = enabled; }
    bool modeSwitchShortcutEnabled() const override { return modeSwitchEnabled; }
    void setModeSwitchShortcutEnabled(bool enabled) override {
        modeSwitchEnabled = enabled;
        arm();
    }
    void beginHotkeyRecording() override {
        m_polished.stopEventTap();
        m_modeSwitch.stopEventTap();
    }
    void endHotkeyRecording() override { arm(); }
    void arm() {
        m_polished.startEventTap();
        if (modeSwitchEnabled)
            m_modeSwitch.startEventTap();
        else
            m_modeSwitch.stopEventTap();
    }

    bool screenAware = true;
    bool modeSwitchEnabled = true;

private:
    HotkeyManager &m_polished;
    HotkeyManager &m_modeSwitch;
};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    ShortcutRecorderTest() {
        EXPECT_TRUE(waitUntil([this] { return trust.isTrusted(true); }));
        motion.reduce = true; // the section opens at once
        settings.arm();
        window.setWindowTitle(QStringLiteral("Settings"));
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(view);
        window.show();
        QTest::mouseClick(view->findChild<QAbstractButton *>(QStringLiteral("dictationOptionHeader")),
                          Qt::LeftButton);
        modeSwitchRow = view->findChild<QWidget *>(QStringLiteral("modeSwitchSetting"));
        record = modeSwitchRow->findChild<QAbstractButton *>(QStringLiteral("recordButton"));
        message = modeSwitchRow->findChild<QLabel *>(QStringLiteral("recorderMessage"));
    }

    // The window grows to the opened section when the window manager resizes it, and may be squeezed in
    // between: a click on the button while it has no height would miss it.
    void clickRecord() {
        ASSERT_TRUE(waitUntil([this] { return record->height() > 0; }));
        QTest::mouseClick(record, Qt::LeftButton);
    }
    bool focusOurs() {
        return waitUntil([this] {
            xdotool({QStringLiteral("windowactivate"), QString::number(window.winId())});
            return window.isActiveWindow();
        });
    }
    bool focus(XevWindow &other) {
        return waitUntil([&] {
            workspace.activate(other.application());
            return other.hasFocus();
        });
    }
    // Presses the keys in order on the server's keyboard, then lets them go in reverse.
    void chord(std::initializer_list<quint8> keys) {
        for (const quint8 key : keys)
            keyboard.key(key, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            keyboard.key(*it, false);
    }

    OtherXClient keyboard;
    FakeDefaultsStore suite;
    SystemClock clock{QCoreApplication::instance()};
    X11Connection x11;
    X11EventTap eventTap{x11, suite};
    QtLocalKeyMonitor localMonitor{suite};
    X11AccessibilityTrust trust{x11};
    FakePrivacySettingsOpener privacySettings;
    X11Workspace workspace{x11, privacySettings};
    XkbKeyboardLayout layout{x11, suite};
    FakeMotionPreference motion;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    HotkeyManager polished{{suite, clock, eventTap, localMonitor, trust, diagnostics.log},
                           QStringLiteral("macPolishedHotkeyConfig"),
                           HotkeyConfig::fnKey(),
                           false};
    HotkeyManager modeSwitch{{suite, clock, eventTap, localMonitor, trust, diagnostics.log},
                             QStringLiteral("macModeSwitchHotkeyConfig"),
                             HotkeyConfig::modeSwitchDefault(),
                             true};
    ArmingSettings settings{polished, modeSwitch};
    QWidget window;
    DictationSettings *view =
        new DictationSettings(new DictationSettingsModel(settings, localMonitor, layout, motion));
    QWidget *modeSwitchRow = nullptr;
    QAbstractButton *record = nullptr;
    QLabel *message = nullptr;
};

} // namespace

TEST_F(ShortcutRecorderTest, RecordedShortcutIsStoredAndSwitchesModesElsewhere) {
    ASSERT_TRUE(modeSwitch.isEnabled());
    ASSERT_TRUE(focusOurs());
    clickRecord();
    ASSERT_EQ(record->text(), u"Press shortcut…");
    EXPECT_FALSE(modeSwitch.isEnabled()) << "paused while recording";

    chord({x11Shift, x11KeyX});
    EXPECT_TRUE(waitUntil([this] { return message->text() == u"Include Ctrl, Alt or Super with a key."; }));
    // Control alone records nothing.
    chord({x11Control});
    chord({x11Control, x11Alt, x11KeyY});
    EXPECT_TRUE(waitUntil([this] { return record->text() == u"Change"; }));
    EXPECT_EQ(modeSwitch.config(), HotkeyConfig::combo(16, ModifierFlag::control | ModifierFlag::option));
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_TRUE(modeSwitch.isEnabled());
    EXPECT_TRUE(suite.dataValue(QStringLiteral("macModeSwitchHotkeyConfig")).has_value());

    // In another window the new shortcut flips the mode and stays away; the old one reaches the window.
    XevWindow other(QStringLiteral("QuilloraOther"));
    ASSERT_TRUE(focus(other));
    chord({x11Control, x11Alt, x11KeyY});
    EXPECT_TRUE(waitUntil([this] { return !settings.screenAware; }));
    chord({x11Control, x11Alt, x11KeyX});
    EXPECT_TRUE(waitUntil([&] { return other.receivedKeyPress(x11KeyX); }));
    EXPECT_FALSE(other.receivedKeyPress(x11KeyY));
    EXPECT_FALSE(settings.screenAware);
}

TEST_F(ShortcutRecorderTest, EscapeCancelsAndArmsAgain) {
    ASSERT_TRUE(focusOurs());
    clickRecord();
    ASSERT_EQ(record->text(), u"Press shortcut…");
    chord({x11Escape});
    EXPECT_TRUE(waitUntil([this] { return record->text() == u"Change"; }));
    EXPECT_EQ(modeSwitch.config(), HotkeyConfig::modeSwitchDefault());
    EXPECT_TRUE(modeSwitch.isEnabled());
    EXPECT_TRUE(polished.isEnabled());
}

// The desktop would refuse to hold a combination that another application holds: the recorder asks first,
// and keeps the old shortcut. That application grabbed the combination with Num Lock on, as a client does
// that grabs exactly the state it was given; without Num Lock the keys still reach our window (an exact
// grab would keep them from it, and there would be nothing to record).
TEST_F(ShortcutRecorderTest, AShortcutAnotherApplicationHoldsIsRefused) {
    OtherXClient holder;
    holder.grabKey(x11KeyJ, ControlMask | Mod1Mask | Mod2Mask);
    ASSERT_TRUE(focusOurs());
    clickRecord();
    ASSERT_EQ(record->text(), u"Press shortcut…");

    chord({x11Control, x11Alt, x11KeyJ});
    EXPECT_TRUE(
        waitUntil([this] { return message->text() == u"That shortcut is used by another application."; }));
    EXPECT_EQ(record->text(), u"Press shortcut…");
    EXPECT_EQ(modeSwitch.config(), HotkeyConfig::modeSwitchDefault());
    EXPECT_FALSE(suite.dataValue(QStringLiteral("macModeSwitchHotkeyConfig")).has_value());
    chord({x11Escape});
    EXPECT_TRUE(waitUntil([this] { return record->text() == u"Change"; }));

    // The old shortcut still switches modes elsewhere.
    XevWindow other(QStringLiteral("QuilloraOther"));
    ASSERT_TRUE(focus(other));
    chord({x11Control, x11Alt, x11KeyX});
    EXPECT_TRUE(waitUntil([this] { return !settings.screenAware; }));
    EXPECT_FALSE(other.receivedKeyPress(x11KeyX));
}
