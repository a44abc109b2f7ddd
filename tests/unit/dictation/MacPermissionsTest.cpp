// SPDX-License-Identifier: MIT
#include "dictation/MacPermissions.h"
#include "FakeAccessibilityTrust.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWorkspace.h"
#include "Wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace {

using Status = MicrophoneAuthorization::Status;

// Used both to build the bundle info and to check which app gets activated.
const QString bundleIdentifier = QStringLiteral("app.quillora.mac");
// The address the microphone pane must open at; openPrivacyPane must build it from the
// Privacy_Microphone anchor.
const QUrl microphonePane(
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));

// The process id set here must come back unchanged in the activation that expectActivatedOnce
// checks.
BundleInfo bundle(const QString &identifier) {
    BundleInfo info;
    info.bundleIdentifier = identifier;
    info.processId = 4242;
    return info;
}

// Members initialize in declaration order. The fakes therefore exist before permissions takes
// them, and the spies connect only after permissions is built.
class MacPermissionsTest : public ::testing::Test {
protected:
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    MacPermissions permissions{microphone, trust, workspace, bundle(bundleIdentifier)};
    QSignalSpy micChanges{&permissions, &MacPermissions::micGrantedChanged};
    QSignalSpy accessibilityChanges{&permissions, &MacPermissions::accessibilityGrantedChanged};

    // Runs the stored answer callback on a separate thread and joins it. The answer thus arrives
    // off the main thread, and the call has finished before the test reads the flag.
    void answerFromAnotherThread(bool granted) {
        std::thread platform([answer = microphone.pendingAnswer, granted] { answer(granted); });
        platform.join();
    }

    // ASSERT_EQ in a helper returns only from the helper, so the two checks after it are skipped
    // when there was no single activation.
    void expectActivatedOnce() {
        ASSERT_EQ(workspace.activated.size(), 1);
        EXPECT_EQ(workspace.activated.first().processId, 4242);
        EXPECT_EQ(workspace.activated.first().bundleIdentifier, bundleIdentifier);
    }
};

} // namespace

// Each refresh reads both fakes and emits both change signals. Only Authorized grants the
// microphone. Refreshing never prompts for trust or requests the microphone.
TEST_F(MacPermissionsTest, RefreshSetsBothFlagsEveryTime) {
    EXPECT_FALSE(permissions.micGranted());
    EXPECT_FALSE(permissions.accessibilityGranted());
    struct Case {
        Status status;
        bool trusted;
        bool micGranted;
    };
    // The last two rows repeat a state: observers are told again all the same.
    const Case cases[] = {
        {Status::NotDetermined, false, false}, {Status::Denied, false, false},
        {Status::Restricted, true, false},     {Status::Authorized, true, true},
        {Status::Authorized, true, true},
    };
    int refreshes = 0;
    for (const Case &c : cases) {
        microphone.currentStatus = c.status;
        trust.trusted = c.trusted;
        permissions.refreshPermissions();
        ++refreshes;
        EXPECT_EQ(permissions.micGranted(), c.micGranted);
        EXPECT_EQ(permissions.accessibilityGranted(), c.trusted);
        EXPECT_EQ(micChanges.size(), refreshes);
        EXPECT_EQ(accessibilityChanges.size(), refreshes);
    }
    EXPECT_EQ(trust.prompts, 0);
    EXPECT_EQ(microphone.requests, 0);
}

// Only NotDetermined asks the platform. Denied and Restricted open the pane, and Authorized is
// granted at once. Every status activates the app once. Local fakes shadow the fixture's, so each
// row starts with no requests.
TEST_F(MacPermissionsTest, MicrophoneRequestByStatus) {
    struct Case {
        Status status;
        bool asks;
        bool opensPane;
        bool micGranted;
    };
    const Case cases[] = {
        {Status::NotDetermined, true, false, false},
        {Status::Authorized, false, false, true},
        {Status::Denied, false, true, false},
        {Status::Restricted, false, true, false},
    };
    for (const Case &c : cases) {
        FakeMicrophoneAuthorization microphone;
        FakeWorkspace workspace;
        MacPermissions permissions(microphone, trust, workspace, bundle(bundleIdentifier));
        microphone.currentStatus = c.status;
        permissions.requestMicrophone();
        EXPECT_EQ(microphone.requests, c.asks ? 1 : 0) << int(c.status);
        EXPECT_EQ(workspace.openedURLs, c.opensPane ? QList<QUrl>{microphonePane} : QList<QUrl>{})
            << int(c.status);
        EXPECT_EQ(permissions.micGranted(), c.micGranted) << int(c.status);
        EXPECT_EQ(workspace.activated.size(), 1) << int(c.status);
    }
}

// micGranted must stay false right after the answering thread joins and turn true only later,
// which waitUntil waits for. Exactly one change signal follows.
TEST_F(MacPermissionsTest, MicrophoneAnswerReachesTheFlagOnTheMainThread) {
    permissions.requestMicrophone();
    expectActivatedOnce();
    ASSERT_TRUE(microphone.pendingAnswer);
    answerFromAnotherThread(true);
    EXPECT_FALSE(permissions.micGranted()) << "set on the answering thread";
    EXPECT_TRUE(waitUntil([&] { return permissions.micGranted(); }));
    EXPECT_EQ(micChanges.size(), 1);
}

// A refusal still emits one change with the flag false. Once the status reads Denied, a second
// request does not ask again and opens the pane instead.
TEST_F(MacPermissionsTest, RefusedMicrophoneSendsTheUserToThePane) {
    permissions.requestMicrophone();
    answerFromAnotherThread(false);
    ASSERT_TRUE(waitUntil([&] { return micChanges.size() == 1; }));
    EXPECT_FALSE(permissions.micGranted());

    microphone.currentStatus = Status::Denied;
    permissions.requestMicrophone();
    EXPECT_EQ(microphone.requests, 1);
    EXPECT_EQ(workspace.openedURLs, QList<QUrl>{microphonePane});
    EXPECT_FALSE(permissions.micGranted());
}

// Requesting accessibility prompts exactly once whether or not trust is already given. The flag
// then equals what the trust fake reports.
TEST(MacPermissionsAccessibilityTest, RequestPromptsOnceAndGrantsWhatTheDesktopAllows) {
    for (const bool trusted : {true, false}) {
        FakeMicrophoneAuthorization microphone;
        FakeAccessibilityTrust trust;
        FakeWorkspace workspace;
        trust.trusted = trusted;
        MacPermissions permissions(microphone, trust, workspace, bundle(bundleIdentifier));

        permissions.requestAccessibility();
        EXPECT_EQ(trust.prompts, 1) << "trusted: " << trusted;
        EXPECT_EQ(permissions.accessibilityGranted(), trusted) << "trusted: " << trusted;
        EXPECT_EQ(workspace.activated.size(), 1) << "trusted: " << trusted;
    }
}

// The anchor with a space opens nothing, so the list holds only the address built from
// Privacy_Microphone.
TEST_F(MacPermissionsTest, PrivacyPaneOpensOnlyWhenTheAddressForms) {
    permissions.openPrivacyPane(QStringLiteral("Privacy_Microphone"));
    permissions.openPrivacyPane(QStringLiteral("Privacy Microphone"));
    EXPECT_EQ(workspace.openedURLs, QList<QUrl>{microphonePane});
}
