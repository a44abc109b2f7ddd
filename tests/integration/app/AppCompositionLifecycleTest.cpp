// SPDX-License-Identifier: MIT
// The composition root's life over the real backends, run in the sanitizer build as well: built, signed in
// (the shortcuts armed, the overlay prepared, the credential prewarmed), a press that opens a stream, and
// torn down in the middle of it, with nothing leaked or used after its end.
#include "CompositionRig.h"
#include "DesktopTools.h"
#include "Wait.h"
#include "app/AppState.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "main/AppComposition.h"

#include <gtest/gtest.h>

TEST(AppCompositionLifecycleTest, TearsDownInTheMiddleOfADictation) {
    CompositionRig rig;
    const QString missing = rig.start();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    EXPECT_EQ(&AppState::shared(), &rig.state());
    ASSERT_TRUE(rig.signIn(QStringLiteral("lifecycle")));
    ASSERT_TRUE(rig.app().overlayPanel());

    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keydown"), CompositionRig::holdKey}));
    const bool streaming = waitUntil([&] { return rig.streams() == 1; }, 20);
    rig.stop();
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), CompositionRig::holdKey}));
    EXPECT_TRUE(streaming);
}
