// SPDX-License-Identifier: MIT
#include "app/PermissionsStepModel.h"
#include "FakeAccessibilityTrust.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWorkspace.h"
#include "VirtualClock.h"
#include "dictation/MacPermissions.h"

#include <gtest/gtest.h>

namespace {

using Status = MicrophoneAuthorization::Status;
using Permission = PermissionsStepModel::Permission;

// Each test builds pages over one MacPermissions that reads the fake microphone and trust objects,
// so a test grants or revokes access by changing the fakes; the virtual clock drives the timer the
// page model runs while it is shown.
class PermissionsStepModelTest : public ::testing::Test {
protected:
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    VirtualClock clock;
    MacPermissions permissions{microphone, trust, workspace, BundleInfo{}};
    // Counters bumped by the two callbacks handed to the model, so tests can check how often a
    // refresh or a continue happened.
    int refreshes = 0;
    int continues = 0;

    // The refresh callback both counts and calls refreshPermissions, so the granted flags the page
    // reads follow the fakes; returningUser picks the variant, which changes the texts and whether
    // continuing is possible.
    std::unique_ptr<PermissionsStepModel> model(bool returningUser) {
        return std::make_unique<PermissionsStepModel>(
            permissions, clock,
            [this] {
                ++refreshes;
                permissions.refreshPermissions();
            },
            [this] { ++continues; }, returningUser);
    }

    // Only sets what the fakes report; the tests then advance the clock or call refreshPermissions
    // before reading the page, so the change reaches it through a refresh.
    void hold(bool mic, bool accessibility) {
        microphone.currentStatus = mic ? Status::Authorized : Status::Denied;
        trust.trusted = accessibility;
    }
};

TEST_F(PermissionsStepModelTest, TextsPerVariant) {
    EXPECT_EQ(model(false)->title(), QStringLiteral("Give your voice access"));
    EXPECT_EQ(model(false)->subtitle(), QStringLiteral("Quillora needs these to hear you and type for you."));
    EXPECT_EQ(model(true)->title(), QStringLiteral("Restore access"));
    EXPECT_EQ(model(true)->subtitle(),
              QStringLiteral("Before you continue, confirm that Quillora can hear you and "
                             "type for you. Your settings are saved."));
    // rows() is static, so both variants share the same two rows.
    const QList<PermissionsStepModel::Row> &rows = PermissionsStepModel::rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("Microphone"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("Lets the hotkey work everywhere and type into any app."));
}

TEST_F(PermissionsStepModelTest, HelpBlockAndContinueFollowTheFlags) {
    struct Case {
        bool mic, accessibility;
        bool canContinue, showsHelp, showsAccessibilityHelp;
    };
    // Only the last row, both granted, allows continuing; the help block shows while either
    // permission is missing, and the Accessibility part only while Accessibility is missing.
    const Case cases[] = {
        {false, false, false, true, true},
        {true, false, false, true, true},
        {false, true, false, true, false},
        {true, true, true, false, false},
    };
    // One shown page serves every row; each row sets the fakes and then waits a full
    // refreshInterval so the timer's refresh picks the change up.
    auto page = model(true);
    page->pageShown();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mic " << c.mic << ", accessibility " << c.accessibility);
        hold(c.mic, c.accessibility);
        clock.advance(PermissionsStepModel::refreshInterval);
        EXPECT_EQ(page->isGranted(Permission::microphone), c.mic);
        EXPECT_EQ(page->isGranted(Permission::accessibility), c.accessibility);
        EXPECT_EQ(page->canContinue(), c.canContinue);
        EXPECT_EQ(page->showsHelp(), c.showsHelp);
        EXPECT_EQ(page->showsAccessibilityHelp(), c.showsAccessibilityHelp);
    }
}

TEST_F(PermissionsStepModelTest, RefreshesOnlyWhileShown) {
    auto page = model(false);
    clock.advance(5);
    EXPECT_EQ(refreshes, 0);

    page->pageShown();
    EXPECT_EQ(refreshes, 1);
    // pageShown refreshes at once (1), and 0.99 s later the timer has not fired; the last 0.01 s
    // completes the one-second interval and brings the second refresh.
    clock.advance(0.99);
    EXPECT_EQ(refreshes, 1);
    clock.advance(0.01);
    EXPECT_EQ(refreshes, 2);
    // Three more seconds give three timer refreshes, 2 to 5; recheck adds one on demand, outside
    // the timer.
    clock.advance(3);
    EXPECT_EQ(refreshes, 5);
    page->recheck();
    EXPECT_EQ(refreshes, 6);

    // Once hidden, ten seconds pass with no refresh at all.
    page->pageHidden();
    clock.advance(10);
    EXPECT_EQ(refreshes, 6);

    // Shown again: a fresh timer, one second from now.
    page->pageShown();
    // pageShown refreshes at once (7) and the new timer fires one second later (8).
    clock.advance(1);
    EXPECT_EQ(refreshes, 8);
}

TEST_F(PermissionsStepModelTest, GrantedInSettingsShowsWithinASecond) {
    // Accessibility is granted in the fake only after the page is shown, as if done in the system
    // settings; one interval later the page allows continuing.
    hold(true, false);
    auto page = model(true);
    page->pageShown();
    EXPECT_FALSE(page->canContinue());
    trust.trusted = true;
    clock.advance(PermissionsStepModel::refreshInterval);
    EXPECT_TRUE(page->canContinue());
}

TEST_F(PermissionsStepModelTest, GrantAsksForThePermission) {
    hold(true, false);
    auto page = model(false);
    // grant forwards to the fakes: Accessibility raises one trust prompt.
    page->grant(Permission::accessibility);
    EXPECT_EQ(trust.prompts, 1);
    // The microphone is set back to undetermined before granting it; the test then expects exactly
    // one authorization request.
    microphone.currentStatus = Status::NotDetermined;
    page->grant(Permission::microphone);
    EXPECT_EQ(microphone.requests, 1);
}

TEST_F(PermissionsStepModelTest, ContinueOnlyForAReturningUserHoldingBoth) {
    // Two pages over the same permissions; only the returning one may call the continue callback,
    // and only while both permissions are held.
    auto onboarding = model(false);
    auto returning = model(true);
    hold(true, false);
    // No page is shown, so no timer runs; the permissions are refreshed by hand after each change.
    permissions.refreshPermissions();
    returning->continueToDashboard();
    EXPECT_EQ(continues, 0);
    hold(true, true);
    permissions.refreshPermissions();
    // The onboarding page does not continue even with both permissions held.
    onboarding->continueToDashboard();
    EXPECT_EQ(continues, 0);
    returning->continueToDashboard();
    EXPECT_EQ(continues, 1);
}

} // namespace
