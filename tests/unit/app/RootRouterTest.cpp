// SPDX-License-Identifier: MIT
#include "app/RootRouter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Page = RootRouter::Page;
using Token = Keychain::Lookup::Status;

// Defaults describe a stable install with a signed-in, fully set-up user, which routes to the
// dashboard; cases override single fields with designated initializers.
struct World {
    bool stable = true;
    bool onboardingComplete = true;
    Token token = Token::found;
    bool mic = true;
    bool accessibility = true;
    bool requiresPermissionSetup = false;

    // The lambdas capture this, so a router sees later changes to the World, which must outlive
    // it; their order must match the fields of RootRouter::Inputs.
    RootRouter::Inputs inputs() {
        return {
            [this] { return stable; },
            [this] { return onboardingComplete; },
            [this] { return mic; },
            [this] { return accessibility; },
            [this] { return requiresPermissionSetup; },
            [this] { return token; },
        };
    }
};

} // namespace

// The table fixes the rule order: an unstable place gives the install gate whatever else holds, an
// absent token or unfinished onboarding gives onboarding before any permission check, a missing
// permission or a pending setup request gives the returning-permissions page, and an unavailable
// keyring on a fresh route gives no page.
TEST(RootRouterTest, FirstMatchingRuleWins) {
    const struct {
        const char *what;
        World world;
        Page page;
    } cases[] = {
        {"set up and signed in", {}, Page::dashboard},
        {"a read-only place even when all is set up", {.stable = false}, Page::installGate},
        {"a read-only place with nothing set up",
         {.stable = false, .onboardingComplete = false, .token = Token::absent},
         Page::installGate},
        {"no token", {.token = Token::absent}, Page::onboarding},
        {"onboarding not complete", {.onboardingComplete = false}, Page::onboarding},
        {"onboarding not complete and a permission missing",
         {.onboardingComplete = false, .mic = false},
         Page::onboarding},
        {"microphone revoked", {.mic = false}, Page::returningPermissions},
        {"Accessibility revoked", {.accessibility = false}, Page::returningPermissions},
        {"permission setup still asked for", {.requiresPermissionSetup = true}, Page::returningPermissions},
        {"the keyring cannot tell", {.token = Token::unavailable}, Page::none},
    };
    // Each case is a copy whose lambdas point at that copy, used at once within the iteration.
    for (auto c : cases)
        EXPECT_EQ(RootRouter::route(c.world.inputs()), c.page) << c.what;
}

TEST(RootRouterTest, AnnouncesOnlyRealChanges) {
    World world;
    RootRouter router(world.inputs());
    QSignalSpy changes(&router, &RootRouter::pageChanged);
    EXPECT_EQ(router.page(), Page::dashboard);

    // Reevaluating with nothing changed announces nothing; after the microphone is revoked, two
    // reevaluations give one signal.
    router.reevaluate();
    EXPECT_EQ(changes.size(), 0);

    world.mic = false;
    router.reevaluate();
    router.reevaluate();
    EXPECT_EQ(router.page(), Page::returningPermissions);
    EXPECT_EQ(changes.size(), 1);
}

TEST(RootRouterTest, AnUnknownTokenKeepsTheCurrentPage) {
    World world;
    world.token = Token::unavailable;
    RootRouter router(world.inputs());
    QSignalSpy changes(&router, &RootRouter::pageChanged);
    // Nothing to show until the keyring first answers.
    EXPECT_EQ(router.page(), Page::none);

    world.token = Token::found;
    router.reevaluate();
    EXPECT_EQ(router.page(), Page::dashboard);

    // A locked keyring does not send a signed-in user back to onboarding.
    world.token = Token::unavailable;
    world.onboardingComplete = false;
    // An unavailable token keeps the dashboard even though unfinished onboarding would otherwise
    // route to onboarding.
    router.reevaluate();
    EXPECT_EQ(router.page(), Page::dashboard);

    // The install gate needs no keyring.
    world.stable = false;
    router.reevaluate();
    EXPECT_EQ(router.page(), Page::installGate);
    // Two changes: none to dashboard and dashboard to install gate.
    EXPECT_EQ(changes.size(), 2);
}
