// SPDX-License-Identifier: MIT
#include "app/LaunchAtLoginController.h"
#include "FakeDefaultsStore.h"
#include "FakeLoginItemService.h"
#include "platform/StandardDefaultsKeys.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Status = LoginItemService::Status;

const QString moveFirst =
    QStringLiteral("Move Quillora to ~/Applications and open that copy to enable automatic launch.");

class LaunchAtLoginControllerTest : public ::testing::Test {
protected:
    FakeDefaultsStore defaults;
    FakeLoginItemService service;
    bool allowed = true;
    std::unique_ptr<LaunchAtLoginController> controller;

    LaunchAtLoginController &make() {
        controller = std::make_unique<LaunchAtLoginController>(defaults, service, [this] { return allowed; });
        return *controller;
    }
    bool configured() const { return defaults.boolValue(StandardDefaultsKeys::launchAtLoginConfigured); }
};

} // namespace

TEST_F(LaunchAtLoginControllerTest, FirstCompletionRegistersOnce) {
    auto &login = make();
    login.configureLoginItemOnFirstLaunch(false);
    EXPECT_EQ(service.registrations, 0);
    EXPECT_FALSE(configured());

    login.configureLoginItemOnFirstLaunch(true);
    EXPECT_EQ(service.registrations, 1);
    EXPECT_EQ(login.status(), Status::enabled);
    EXPECT_TRUE(configured());

    // The user switched it off; completing onboarding again changes nothing.
    login.setLaunchAtLogin(false);
    login.configureLoginItemOnFirstLaunch(true);
    EXPECT_EQ(service.registrations, 1);
    EXPECT_EQ(login.status(), Status::notRegistered);
}

TEST_F(LaunchAtLoginControllerTest, AutomaticRegistrationSkipsWhatIsDecided) {
    struct Case {
        const char *what;
        bool allowed;
        bool configured;
        Status status;
        bool marksConfigured;
    };
    const Case cases[] = {
        {"from a disk image", false, false, Status::notRegistered, false},
        {"switched off before", true, true, Status::notRegistered, true},
        {"awaiting approval", true, false, Status::requiresApproval, true},
        {"already enabled", true, false, Status::enabled, true},
    };
    for (const Case &c : cases) {
        defaults.removeObject(StandardDefaultsKeys::launchAtLoginConfigured);
        if (c.configured)
            defaults.setBool(StandardDefaultsKeys::launchAtLoginConfigured, true);
        service = FakeLoginItemService();
        service.current = c.status;
        allowed = c.allowed;
        make().configureLoginItemOnFirstLaunch(true);
        EXPECT_EQ(service.registrations, 0) << c.what;
        EXPECT_EQ(configured(), c.marksConfigured) << c.what;
        EXPECT_FALSE(controller->errorMessage()) << c.what;
    }
}

TEST_F(LaunchAtLoginControllerTest, RefusedOutsideAStableLocationWithoutAskingTheSystem) {
    allowed = false;
    auto &login = make();
    EXPECT_EQ(login.loginItemStatusText(), moveFirst);
    login.setLaunchAtLogin(true);
    EXPECT_EQ(login.errorMessage(), moveFirst);
    EXPECT_EQ(service.registrations, 0);
    EXPECT_TRUE(configured());
}

TEST_F(LaunchAtLoginControllerTest, FailuresAreReportedUnlessTheWantedStateWasReached) {
    auto &login = make();
    QSignalSpy errors(&login, &LaunchAtLoginController::errorMessageChanged);
    service.registerError = QStringLiteral("The folder is read-only.");
    login.setLaunchAtLogin(true);
    EXPECT_EQ(login.errorMessage(),
              QStringLiteral("Couldn’t enable automatic launch. The folder is read-only."));
    EXPECT_EQ(login.loginItemStatusText(), *login.errorMessage());
    EXPECT_EQ(errors.size(), 1);

    // Reached anyway: no error.
    service.statusAfterFailure = Status::enabled;
    login.setLaunchAtLogin(true);
    EXPECT_FALSE(login.errorMessage());

    service.unregisterError = QStringLiteral("Busy.");
    service.statusAfterFailure.reset();
    login.setLaunchAtLogin(false);
    EXPECT_EQ(login.errorMessage(), QStringLiteral("Couldn’t disable automatic launch. Busy."));
    // A refresh that finds the item enabled clears the error.
    login.refreshLoginItemStatus();
    EXPECT_FALSE(login.errorMessage());

    service.statusAfterFailure = Status::notRegistered;
    login.setLaunchAtLogin(false);
    EXPECT_FALSE(login.errorMessage());
}

TEST_F(LaunchAtLoginControllerTest, NothingToDoLeavesTheSystemAlone) {
    service.current = Status::requiresApproval;
    auto &login = make();
    login.setLaunchAtLogin(true);
    EXPECT_EQ(service.registrations, 0);
    EXPECT_FALSE(login.errorMessage());

    service.current = Status::notRegistered;
    login.setLaunchAtLogin(false);
    EXPECT_EQ(service.unregistrations, 0);
}

TEST_F(LaunchAtLoginControllerTest, StatusTexts) {
    const std::pair<Status, const char *> cases[] = {
        {Status::notRegistered, "Turn this on to have Quillora ready after you restart and log in."},
        {Status::enabled, "Quillora will open automatically when you log in, including after a restart."},
        {Status::requiresApproval,
         "Allow Quillora in your desktop's autostart settings to enable automatic launch."},
        {Status::notFound, "Quillora couldn’t find its autostart entry. Try enabling it again from your "
                           "installed Quillora app."},
    };
    for (const auto &[status, text] : cases) {
        service.current = status;
        EXPECT_EQ(make().loginItemStatusText(), QString::fromUtf8(text));
    }
}
