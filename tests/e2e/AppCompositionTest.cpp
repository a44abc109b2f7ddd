// SPDX-License-Identifier: MIT
// The application's composition root over the real backends under the test session: signed in through the
// e-mail code, the global shortcuts follow the session in the keyring and the mode-switch setting, and
// another X client gets the mode-switch combination whenever the application does not hold it.
#include "main/AppComposition.h"
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "FakeDefaultsStore.h"
#include "Wait.h"
#include "app/AppState.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "platform/KeyEventTap.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"

#include <gtest/gtest.h>

namespace {

// Ctrl+Alt+X, the mode switch's default.
const KeyCombination modeSwitch{7, ModifierFlag::control | ModifierFlag::option};

// Whether another X client can hold the mode-switch combination right now.
bool otherClientCanGrabModeSwitch() {
    X11Connection connection;
    FakeDefaultsStore suite;
    X11EventTap tap{connection, suite};
    KeyEventTap::Options options;
    options.handler = [](const KeyEvent &) { return TapDecision::pass; };
    options.swallowed = modeSwitch;
    return tap.createTap(std::move(options)) != nullptr;
}

class AppCompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = rig.start();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    HotkeyManager &hold() { return rig.state().polishedHotkeys(); }
    HotkeyManager &modeSwitchKeys() { return rig.state().modeSwitchHotkeys(); }

    CompositionRig rig;
};

TEST_F(AppCompositionTest, SignedOutFromOutsideReleasesBothShortcuts) {
    EXPECT_EQ(rig.state().step(), AppState::Step::signIn);
    EXPECT_FALSE(hold().isEnabled());
    ASSERT_TRUE(rig.signIn(QStringLiteral("outside")));
    EXPECT_EQ(rig.state().step(), AppState::Step::done);
    ASSERT_TRUE(waitUntil([&] { return modeSwitchKeys().isEnabled(); }, 10));
    EXPECT_FALSE(otherClientCanGrabModeSwitch());

    ASSERT_TRUE(CompositionRig::removeTokenFromOutside());
    // The session monitor runs every 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return rig.state().step() == AppState::Step::signIn; }, 40));
    EXPECT_FALSE(hold().isEnabled());
    EXPECT_FALSE(modeSwitchKeys().isEnabled());
    EXPECT_FALSE(rig.state().dictation().isBusy());
    EXPECT_TRUE(otherClientCanGrabModeSwitch());
}

TEST_F(AppCompositionTest, ModeSwitchIsHeldOnlyWhileEnabledAndDistinct) {
    ASSERT_TRUE(rig.signIn(QStringLiteral("mode-switch")));
    ASSERT_TRUE(waitUntil([&] { return modeSwitchKeys().isEnabled(); }, 10));
    EXPECT_FALSE(otherClientCanGrabModeSwitch());

    // The press flips the mode and keeps it.
    ASSERT_TRUE(rig.state().quilloraEnabled());
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+x")}));
    ASSERT_TRUE(waitUntil([&] { return !rig.state().quilloraEnabled(); }));
    EXPECT_FALSE(rig.app().config().quilloraEnabled());

    rig.state().setModeSwitchShortcutEnabled(false);
    EXPECT_FALSE(modeSwitchKeys().isEnabled());
    EXPECT_TRUE(otherClientCanGrabModeSwitch());
    EXPECT_TRUE(hold().isEnabled());

    rig.state().setModeSwitchShortcutEnabled(true);
    EXPECT_TRUE(modeSwitchKeys().isEnabled());
    EXPECT_FALSE(otherClientCanGrabModeSwitch());

    // Equal to the hold-to-talk key, it is never armed.
    modeSwitchKeys().setConfig(hold().config());
    rig.state().refreshHotkeys();
    EXPECT_FALSE(modeSwitchKeys().isEnabled());
    EXPECT_TRUE(hold().isEnabled());
    EXPECT_TRUE(otherClientCanGrabModeSwitch());
}

} // namespace
