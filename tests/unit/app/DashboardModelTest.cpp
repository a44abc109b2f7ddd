// SPDX-License-Identifier: MIT
#include "app/DashboardModel.h"
#include "DashboardRig.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using LoginStatus = LoginItemService::Status;

// The rig's fakes, such as loginItems, grant, store, keychain, trust, config and the recorded
// calls, stay reachable from each test, and the model is built from the rig's sources.
class DashboardModelTest : public ::testing::Test, protected DashboardRig {
protected:
    DashboardModel model{sources()};
};

} // namespace

TEST_F(DashboardModelTest, LaunchAtLoginSwitch) {
    // Each row pairs a login item status and whether a new registration is allowed with the
    // expected switch position and whether the switch can be used.
    const struct {
        LoginStatus status;
        bool allowed;
        bool on;
        bool enabled;
    } cases[] = {
        {LoginStatus::enabled, true, true, true},
        // An enabled item can be switched off even where a new one could not be registered.
        {LoginStatus::enabled, false, true, true},
        {LoginStatus::notRegistered, true, false, true},
        {LoginStatus::notRegistered, false, false, false},
        {LoginStatus::requiresApproval, false, false, false},
        {LoginStatus::notFound, true, false, true},
    };
    // refreshLoginItemStatus runs for each row because the model keeps the last status it read
    // until told to refresh.
    for (const auto &c : cases) {
        loginItems.current = c.status;
        registrationAllowed = c.allowed;
        launchAtLogin.refreshLoginItemStatus();
        // The status number and the allowed flag are streamed so a failure names the row that
        // broke.
        EXPECT_EQ(model.launchAtLoginOn(), c.on) << int(c.status) << " allowed " << c.allowed;
        EXPECT_EQ(model.launchAtLoginToggleEnabled(), c.enabled) << int(c.status) << " allowed " << c.allowed;
    }
}

TEST_F(DashboardModelTest, OpenLoginItemsOnlyForApprovalOrAFailure) {
    loginItems.current = LoginStatus::requiresApproval;
    launchAtLogin.refreshLoginItemStatus();
    EXPECT_TRUE(model.showsOpenLoginItems());

    loginItems.current = LoginStatus::enabled;
    launchAtLogin.refreshLoginItemStatus();
    EXPECT_FALSE(model.showsOpenLoginItems());

    QSignalSpy changes(&model, &DashboardModel::changed);
    // With an unregister error set, switching launch at login off fails, which is the other case
    // that offers the Login Items button.
    loginItems.unregisterError = QStringLiteral("read-only folder");
    model.setLaunchAtLogin(false);
    EXPECT_TRUE(model.showsOpenLoginItems());
    // Only the start of the message is checked; whatever follows it is left free.
    EXPECT_TRUE(model.loginItemStatusText().startsWith(QStringLiteral("Couldn’t disable automatic launch.")))
        << model.loginItemStatusText().toStdString();
    EXPECT_GE(changes.size(), 1);
    model.openLoginItems();
    EXPECT_EQ(calls, QStringList{QStringLiteral("openLoginItems")});
}

TEST_F(DashboardModelTest, PermissionRowsOnlyWhileOneIsMissing) {
    QSignalSpy changes(&model, &DashboardModel::changed);
    // The first argument is the microphone grant and the second accessibility, as the checks below
    // show.
    grant(true, true);
    EXPECT_FALSE(model.showsPermissionRows());
    grant(true, false);
    EXPECT_TRUE(model.showsPermissionRows());
    EXPECT_TRUE(model.micGranted());
    EXPECT_FALSE(model.accessibilityGranted());
    // Each of the two grant calls must emit at least one changed signal.
    EXPECT_GE(changes.size(), 2);
}

TEST_F(DashboardModelTest, AccountRowFollowsTheKeyring) {
    EXPECT_FALSE(model.showsAccountRow());
    // Saving a session token is what makes the account row appear; locking the keychain later
    // hides it again.
    store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("token"));
    EXPECT_TRUE(model.showsAccountRow());
    // An empty name is shown as it is.
    EXPECT_EQ(model.accountText(), QStringLiteral("Signed in as "));
    auth.setAccountName(QStringLiteral("ada@example.com"));
    EXPECT_EQ(model.accountText(), QStringLiteral("Signed in as ada@example.com"));
    keychain.setLocked(true);
    EXPECT_FALSE(model.showsAccountRow());
}

TEST_F(DashboardModelTest, SignOutClearsTheLocalAccountFirst) {
    auth.setAccountName(QStringLiteral("ada@example.com"));
    model.signOut();
    // The recorded call ends in an empty name although one was set, showing the local account is
    // cleared before sign-out is asked for.
    EXPECT_EQ(calls, QStringList{QStringLiteral("signOut ")});
    model.openSetupAgain();
    EXPECT_EQ(calls.last(), QStringLiteral("restartOnboarding"));
}

TEST_F(DashboardModelTest, ShowingThePageRefreshesLoginItemAndPermissions) {
    loginItems.current = LoginStatus::enabled;
    grant(true, true);
    // The model still holds the status it read earlier, so the new login item state shows only
    // after pageShown.
    EXPECT_FALSE(model.launchAtLoginOn());
    // Accessibility is read from trust, so after pageShown the row reports it as not granted.
    trust.trusted = false;
    model.pageShown();
    EXPECT_TRUE(model.launchAtLoginOn());
    EXPECT_FALSE(model.accessibilityGranted());
}

TEST_F(DashboardModelTest, HeaderFooterAndFiguresAreReadAfresh) {
    EXPECT_EQ(model.statusText(), QStringLiteral("Ready to dictate"));
    EXPECT_EQ(model.statusSymbol(), QStringLiteral("checkmark.circle"));
    // Status text and symbol follow recording with no refresh, since they are read on each call.
    recording = true;
    EXPECT_EQ(model.statusText(), QStringLiteral("Listening"));
    EXPECT_EQ(model.statusSymbol(), QStringLiteral("waveform"));
    EXPECT_EQ(model.footerText(), QStringLiteral("Quillora 1.4.2"));

    EXPECT_EQ(model.statCells()[0].value, QStringLiteral("0 min"));
    // New usage figures show in the stat cells straight away, and the counts are grouped by
    // thousands, so 1234567 becomes "1,234,567".
    config.applyServerUsage(1234567, 3467);
    const QList<ActivityStats::Cell> cells = model.statCells();
    EXPECT_EQ(cells[0].value, QStringLiteral("1 hr"));
    EXPECT_EQ(cells[2].value, QStringLiteral("1,234,567"));
    EXPECT_EQ(cells[3].value, QStringLiteral("3,467"));
}
