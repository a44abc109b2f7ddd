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
#include "ui/KeycapRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <X11/X.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using desktop::xdotool;

constexpr quint8 x11KeyX = 53;
constexpr quint8 x11KeyY = 29;
constexpr quint8 x11KeyJ = 44;
constexpr quint8 x11KeyT = 28;
constexpr quint8 x11Shift = 50;
constexpr quint8 x11Control = 37;
constexpr quint8 x11ControlR = 105;
constexpr quint8 x11Alt = 64;
constexpr quint8 x11Escape = 9;

// The coordinator's part in recording: both hotkeys stop while recording and arm again after it; the
// mode-switch shortcut flips the mode, and the hold key's releases are counted.
class ArmingSettings final : public HotkeySettings {
public:
    ArmingSettings(HotkeyManager &polished, HotkeyManager &modeSwitch)
        : m_polished(polished)
        , m_modeSwitch(modeSwitch) {
        m_modeSwitch.setOnPress([this] {
            screenAware = !screenAware;
            ++modeSwitches;
        });
        m_polished.setOnRelease([this] { ++holdKeyReleases; });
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
    int modeSwitches = 0;
    int holdKeyReleases = 0;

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
    void chord(const std::vector<quint8> &keys) {
        for (const quint8 key : keys)
            keyboard.key(key, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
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
    EXPECT_TRUE(waitUntil([this] { return settings.modeSwitches == 1; }));
    chord({x11Control, x11Alt, x11KeyX});
    EXPECT_TRUE(waitUntil([&] { return other.receivedKeyPress(x11KeyX); }));
    EXPECT_FALSE(other.receivedKeyPress(x11KeyY));
    EXPECT_EQ(settings.modeSwitches, 1);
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
// and keeps the old shortcut. That application grabbed Ctrl+Alt+J with Num Lock on, as a client does that
// grabs exactly the state it was given; without Num Lock the keys still reach our window (an exact grab
// would keep them from it, and there would be nothing to record). Ctrl+Alt+T, held in every lock variant as
// desktops keep it for their terminal, is only what the hold key's Control adds to Alt+T: Alt+T is free.
TEST_F(ShortcutRecorderTest, ShortcutsBesideAnotherApplicationsGrabs) {
    const unsigned int controlAlt = ControlMask | Mod1Mask;
    const struct {
        const char *name;
        quint8 heldKey;
        std::vector<unsigned int> heldModifiers;
        std::vector<quint8> recorded;
        QString message;
        // The mode switch after recording, and chords that reach the other application and switch nothing.
        HotkeyConfig modeSwitch;
        QString keycaps;
        std::vector<quint8> switchKeys;
        std::vector<std::vector<quint8>> holderChords;
    } cases[] = {
        {"Ctrl+Alt+J held exactly",
         x11KeyJ,
         {controlAlt | Mod2Mask},
         {x11Control, x11Alt, x11KeyJ},
         u"That shortcut is used by another application."_qs,
         HotkeyConfig::modeSwitchDefault(),
         u"Ctrl+Alt+X"_qs,
         {x11Control, x11Alt, x11KeyX},
         {}},
        // With the hold key down Alt+T is the other application's Ctrl+Alt+T.
        {"Ctrl+Alt+T held, Alt+T recorded",
         x11KeyT,
         {controlAlt, controlAlt | LockMask, controlAlt | Mod2Mask, controlAlt | LockMask | Mod2Mask},
         {x11Alt, x11KeyT},
         QString(),
         HotkeyConfig::combo(17, ModifierFlag::option),
         u"Alt+T"_qs,
         {x11Alt, x11KeyT},
         {{x11Control, x11Alt, x11KeyT}, {x11ControlR, x11Alt, x11KeyT}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OtherXClient holder;
        for (const unsigned int modifiers : c.heldModifiers)
            holder.grabKey(c.heldKey, modifiers);
        ASSERT_TRUE(focusOurs());
        clickRecord();
        ASSERT_EQ(record->text(), u"Press shortcut…");

        chord(c.recorded);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return message->text() == c.message; }));
            EXPECT_EQ(record->text(), u"Press shortcut…");
            chord({x11Escape});
        }
        EXPECT_TRUE(waitUntil([this] { return record->text() == u"Change"; }));
        EXPECT_TRUE(message->text().isEmpty());
        EXPECT_EQ(modeSwitch.config(), c.modeSwitch);
        EXPECT_EQ(modeSwitchRow->findChild<KeycapRow *>()->accessibleName(), c.keycaps);
        EXPECT_EQ(suite.dataValue(QStringLiteral("macModeSwitchHotkeyConfig")).has_value(),
                  c.message.isEmpty());

        // Elsewhere the mode switch flips the mode and stays away; the other application's chords are its
        // own and switch nothing. The hold key's release is judged after every key pressed before it.
        XevWindow other(QStringLiteral("QuilloraOther"));
        ASSERT_TRUE(focus(other));
        const int modeSwitches = settings.modeSwitches;
        const int holdKeyReleases = settings.holdKeyReleases;
        chord(c.switchKeys);
        EXPECT_TRUE(waitUntil([&] { return settings.modeSwitches == modeSwitches + 1; }));
        for (const std::vector<quint8> &keys : c.holderChords)
            chord(keys);
        chord({x11ControlR});
        const auto holdKeyChords =
            std::count_if(c.holderChords.begin(), c.holderChords.end(), [](const auto &keys) {
                return std::find(keys.begin(), keys.end(), x11ControlR) != keys.end();
            });
        EXPECT_TRUE(
            waitUntil([&] { return settings.holdKeyReleases == holdKeyReleases + holdKeyChords + 1; }));
        EXPECT_EQ(settings.modeSwitches, modeSwitches + 1);
        EXPECT_TRUE(
            waitUntil([&] { return holder.grabbedKeyPresses(c.heldKey) == int(c.holderChords.size()); }));
        EXPECT_FALSE(other.receivedKeyPress(c.switchKeys.back()));
    }
}
