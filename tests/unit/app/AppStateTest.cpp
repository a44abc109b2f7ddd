// SPDX-License-Identifier: MIT
// The coordinator over fakes, a scripted server on loopback and virtual time.
#include "app/AppState.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeAccessibilityTrust.h"
#include "FakeApplicationActivity.h"
#include "FakeDefaultsStore.h"
#include "FakeDictationServices.h"
#include "FakeKeyEventTap.h"
#include "FakeKeychain.h"
#include "FakeLocalKeyMonitor.h"
#include "FakeLoginItemService.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeOverlayPanel.h"
#include "FakeOwnWindows.h"
#include "FakeSessionInserter.h"
#include "FakeSessionRewriter.h"
#include "FakeSessionScreenReader.h"
#include "FakeSessionTranscriber.h"
#include "FakeSessionUsageRecorder.h"
#include "FakeWebAuthentication.h"
#include "FakeWorkspace.h"
#include "HttpStandIn.h"
#include "SessionRig.h"
#include "SettledTask.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "account/AuthManager.h"
#include "account/DeviceIdentity.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "account/SessionService.h"
#include "app/LanguageChoicesModel.h"
#include "app/LaunchAtLoginController.h"
#include "app/PermissionsStepModel.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyManager.h"
#include "dictation/MacPermissions.h"
#include "overlay/OverlayController.h"
#include "platform/BundleInfo.h"
#include "platform/SuiteKeys.h"
#include "settings/SharedConfig.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Step = AppState::Step;
using MicStatus = MicrophoneAuthorization::Status;

// The default mode-switch combination. Tests use it both to script key events and to compare with
// the configuration the coordinator arms.
const HotkeyConfig modeSwitchCombo = HotkeyConfig::modeSwitchDefault();

// Builds a press or a release of that combination. The last two fields are false and 1 for every
// event these tests send.
KeyEvent comboEvent(KeyEvent::Type type) {
    return {type, modeSwitchCombo.keyCode, modeSwitchCombo.modifierFlagsRaw, false, 1};
}

// Every dependency of AppState is a fixture member. Tests change these fakes between steps and
// then build or poll the coordinator.
class AppStateTest : public ::testing::Test {
protected:
    // Before any build(), the microphone is granted and the suite's backend base URL points at the
    // loopback server. That server answers 200 with "{}" to any request that has no enqueued
    // reply, so whatever AppState reads at construction already sees a working backend.
    AppStateTest() {
        microphone.currentStatus = MicStatus::Authorized;
        EXPECT_TRUE(server.listen());
        server.setFallback({200, QByteArrayLiteral("{}")});
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), server.url().toString());
    }

    AppState &build() {
        // Builds a fresh coordinator over the fixture's fakes, in the order AppState::Environment
        // takes them. The English (United States) locale fixes the texts that the language summary
        // tests compare.
        state = std::make_unique<AppState>(AppState::Environment{
            clock,     suite,        standard,        config,
            keychain,  web,          microphone,      trust,
            workspace, bundle,       loginItems,      [] { return true; },
            eventTap,  localMonitor, diagnostics.log, invalidator,
            device,    network,      activity,        ownWindows,
            overlay,   transcriber,  rewriter,        screen,
            inserter,  usage,        services,        QLocale(QLocale::English, QLocale::UnitedStates)});
        return *state;
    }
    // A signed-in user who finished onboarding, with both grants and so both hotkeys armed.
    AppState &buildReturningUser() {
        // The token and the stored onboarding flag are written before build(), so construction
        // already finds a returning user.
        storeToken();
        suite.setBool(SuiteKeys::onboardingComplete, true);
        return build();
    }
    void rebuild() {
        // Destroys the coordinator and forgets the panel pointer the overlay factory set. Loops
        // call this between cases, so each build() starts with no earlier AppState alive and state
        // from one row never leaks into the next.
        state.reset();
        panel = nullptr;
    }

    void storeToken(const QString &token = QStringLiteral("token-1")) {
        // Writes through KeychainStore under its session-token account, into the backend that
        // storedToken() reads directly.
        keychain.keychainSave(KeychainStore::sessionTokenAccount, token);
    }
    void removeToken() { keychain.keychainDelete(KeychainStore::sessionTokenAccount); }
    std::optional<QString> storedToken() {
        // Reads the fake backend without going through KeychainStore, so a check sees what was
        // actually persisted. It returns nullopt when no token is stored.
        return keychainBackend.read(KeychainStore::service, KeychainStore::sessionTokenAccount);
    }
    void grant(bool mic, bool accessibility) {
        // A missing microphone grant is Denied, not undetermined. The case tables' "both grants"
        // means both arguments are true.
        microphone.currentStatus = mic ? MicStatus::Authorized : MicStatus::Denied;
        trust.trusted = accessibility;
    }
    // One firing of the poll, with the work it posts.
    void poll() { clock.advance(AppState::pollInterval); }
    // A hotkey manager's isEnabled is what these tests call armed.
    bool polishedArmed() { return state->polishedHotkeys().isEnabled(); }
    bool modeSwitchArmed() { return state->modeSwitchHotkeys().isEnabled(); }
    // Press, let the queued start run and the microphone stream.
    void startDictation() {
        // beginSession only queues the start. runPending runs it, and reportStart has the
        // transcriber announce streaming. The ASSERT only returns from this helper, so callers
        // keep running after a failure here.
        state->dictation().beginSession(SharedConfig::DictationMode::composer);
        clock.runPending();
        transcriber.reportStart();
        ASSERT_TRUE(state->dictation().isRecording());
    }
    // Signs in through the e-mail code road with consent.
    void signInByEmail(const QByteArray &token) {
        // Consent is given first. The token goes into the server's next reply, and settle wraps
        // the verify task so waitUntil can spin the loop until it is done. The JSON is built by
        // splicing the token into a raw string.
        state->setSignInConsent(true);
        server.enqueue(
            {200, QByteArrayLiteral(R"({"token":")") + token + R"(","email":"user@example.com"})"});
        const auto verified = settle(state->sessionService().verifyEmailCode(
            QStringLiteral("user@example.com"), QStringLiteral("123456")));
        ASSERT_TRUE(waitUntil([&] { return verified->done; }));
        // The backend holds the new token only if the whole sign-in completed.
        ASSERT_EQ(storedToken(), QString::fromUtf8(token));
    }

    VirtualClock clock;
    // The virtual clock drives every timer in these tests. The diagnostics log is written under
    // the test home's logs directory.
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakeDefaultsStore suite;
    FakeDefaultsStore standard;
    // config shares the suite store with the fixture, so values written through either one are
    // seen by both.
    SharedConfig config{suite, clock};
    FakeKeychain keychainBackend;
    // keychain wraps keychainBackend. Tests store tokens through the wrapper but lock, unlock and
    // read through the backend.
    KeychainStore keychain{keychainBackend};
    FakeWebAuthentication web;
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    BundleInfo bundle;
    FakeLoginItemService loginItems;
    FakeKeyEventTap eventTap;
    FakeLocalKeyMonitor localMonitor;
    // The invalidator and the device identity are built over the same keychain and suite the
    // coordinator gets.
    DeviceSessionInvalidator invalidator{keychain};
    DeviceIdentity device{suite};
    QNetworkAccessManager network;
    HttpStandIn server;
    FakeApplicationActivity activity;
    FakeOwnWindows ownWindows;
    FakeDictationServices services;
    OverlayModel overlayModel;
    FakeOverlayPanel *panel = nullptr;
    // The factory records "overlay" in services.calls, the same list the dictation services write
    // to. This lets a test see when the panel is made among the warm-up calls, and it keeps a raw
    // pointer to the panel it hands over.
    OverlayController overlay{overlayModel, clock, diagnostics.log, [this](OverlayModel &) {
                                  services.calls << QStringLiteral("overlay");
                                  auto made = std::make_unique<FakeOverlayPanel>();
                                  panel = made.get();
                                  return made;
                              }};
    FakeSessionTranscriber transcriber;
    FakeSessionRewriter rewriter;
    FakeSessionScreenReader screen;
    FakeSessionInserter inserter;
    FakeSessionUsageRecorder usage;
    // Declared last, so it is destroyed first, before any fake it was built over.
    std::unique_ptr<AppState> state;
};

} // namespace

// With no token and nothing stored, one poll leaves Quillora and the mode switch on and no
// language chosen. The step stays signIn and neither hotkey is armed. The polished hotkey keeps
// the fn key and lets its events through, while the mode-switch combination swallows them.
TEST_F(AppStateTest, FirstLaunchStartsSignedOutWithDefaultsAndNoHotkeys) {
    AppState &app = build();
    poll();
    EXPECT_TRUE(app.quilloraEnabled());
    EXPECT_TRUE(app.modeSwitchShortcutEnabled());
    EXPECT_TRUE(app.selectedLanguages().isEmpty());
    EXPECT_FALSE(app.onboardingComplete());
    EXPECT_FALSE(app.setupComplete());
    EXPECT_EQ(app.step(), Step::signIn);
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());
    EXPECT_EQ(app.polishedHotkeys().config(), HotkeyConfig::fnKey());
    EXPECT_FALSE(app.polishedHotkeys().consumesEvents());
    EXPECT_EQ(app.modeSwitchHotkeys().config(), modeSwitchCombo);
    EXPECT_TRUE(app.modeSwitchHotkeys().consumesEvents());
    // The refresh of construction has read both grants.
    EXPECT_TRUE(app.permissions().micGranted());
    EXPECT_TRUE(app.permissions().accessibilityGranted());
    // The login item waits for the completed onboarding.
    EXPECT_EQ(loginItems.registrations, 0);
    EXPECT_FALSE(app.canShowDashboard());
    ASSERT_FALSE(app.languages().isEmpty());
    // The offered list never holds "multi", the identifier config reports once several languages
    // are chosen.
    for (const SpeechLanguage &language : app.languages())
        EXPECT_NE(language.id, u"multi");
}

TEST_F(AppStateTest, FirstStepFollowsTheStoredCompletionAndTheToken) {
    // Without a token the step is always signIn. A token with onboarding not completed gives
    // permissions even with both grants, and a token with completed onboarding gives done even
    // with a grant missing.
    const struct {
        bool onboardingComplete;
        bool token;
        bool bothGrants;
        Step expected;
        // The keyring answers only after the start, as one unlocked at its dialog does.
        bool lockedAtStart = false;
    } cases[] = {
        {false, false, true, Step::signIn},       {true, false, true, Step::signIn},
        {false, true, true, Step::permissions},   {false, true, false, Step::permissions},
        {true, true, true, Step::done},           {true, true, false, Step::done},
        {false, false, true, Step::signIn, true}, {true, true, true, Step::done, true},
    };
    for (const auto &c : cases) {
        const std::string label =
            testing::PrintToString(std::tuple(c.onboardingComplete, c.token, c.bothGrants, c.lockedAtStart));
        suite.setBool(SuiteKeys::onboardingComplete, c.onboardingComplete);
        if (c.token)
            storeToken();
        else
            removeToken();
        grant(c.bothGrants, true);
        // Locking before build() leaves the first keychain read unanswered. The unlock, and then
        // one poll, decide the step.
        keychainBackend.setLocked(c.lockedAtStart);
        AppState &app = build();
        if (c.lockedAtStart) {
            // The spy is attached only after build(), so it counts just the announcement that
            // follows the unlock.
            QSignalSpy announced(&app, &AppState::stepChanged);
            keychainBackend.setLocked(false);
            poll();
            // Announced also where it is the start value: the main window chooses its first page then.
            EXPECT_EQ(announced.size(), 1) << label;
        }
        EXPECT_EQ(app.step(), c.expected) << label;
        EXPECT_EQ(app.onboardingComplete(), c.onboardingComplete) << label;
        EXPECT_EQ(app.setupComplete(), c.onboardingComplete) << label;
        // A returning user who lost a grant is held on the permissions page by the root view.
        EXPECT_EQ(app.requiresPermissionSetup(), c.onboardingComplete && c.token && !c.bothGrants) << label;
        EXPECT_EQ(app.canShowDashboard(), c.onboardingComplete && c.token && c.bothGrants) << label;
        // Each row ends here, so the next row builds over freshly written flags and token.
        rebuild();
    }
}

TEST_F(AppStateTest, StoredSettingsAreReadAtConstruction) {
    // Everything is written before build(), so the coordinator must read these values at
    // construction.
    config.setQuilloraEnabled(false);
    config.setSelectedLanguageCodes({QStringLiteral("de"), QStringLiteral("fr")});
    // A Bool written before a restart of the settings file reads back as its text.
    suite.setString(SuiteKeys::modeSwitchShortcutEnabled, QStringLiteral("false"));
    AppState &app = build();
    EXPECT_FALSE(app.quilloraEnabled());
    EXPECT_EQ(app.selectedLanguages(), (QSet<QString>{QStringLiteral("de"), QStringLiteral("fr")}));
    EXPECT_FALSE(app.modeSwitchShortcutEnabled());
    rebuild();

    // Anything that is not a Bool leaves the shortcut on.
    for (const QVariant &stored :
         {QVariant(QStringLiteral("no")), QVariant(0), QVariant(QStringLiteral("FALSE"))}) {
        // The lowercase text "false" turns the shortcut off, but "no", the number 0 and "FALSE"
        // all read as on.
        suite.setObject(SuiteKeys::modeSwitchShortcutEnabled, stored);
        EXPECT_TRUE(build().modeSwitchShortcutEnabled()) << stored.toString().toStdString();
        rebuild();
    }
}

TEST_F(AppStateTest, HotkeysFollowTokenGrantsSwitchAndConfigurations) {
    // Neither hotkey arms without a token or without both grants. With them, the polished one
    // always arms. The mode switch also needs its switch on and a combination different from the
    // polished fn key. For example, row five stores fnKey as the mode-switch combination, so only
    // polished arms.
    const struct {
        bool token;
        bool bothGrants;
        bool switchEnabled;
        bool equalConfigs;
        bool polished;
        bool modeSwitch;
    } cases[] = {
        {false, true, true, false, false, false}, {true, false, true, false, false, false},
        {true, true, true, false, true, true},    {true, true, false, false, true, false},
        {true, true, true, true, true, false},    {true, true, false, true, true, false},
    };
    for (const auto &c : cases) {
        const std::string label =
            testing::PrintToString(std::tuple(c.token, c.bothGrants, c.switchEnabled, c.equalConfigs));
        if (c.token)
            storeToken();
        else
            removeToken();
        grant(true, c.bothGrants);
        suite.setBool(SuiteKeys::modeSwitchShortcutEnabled, c.switchEnabled);
        if (c.equalConfigs)
            suite.setData(SuiteKeys::modeSwitchHotkey, HotkeyConfig::fnKey().toJson());
        else
            suite.removeObject(SuiteKeys::modeSwitchHotkey);
        // Cleared before build(), so the check below sees only this build's warm-up calls.
        services.calls.clear();
        build();
        // Checks before and after a poll, so a decision that a later poll would undo still fails
        // the row.
        for (int firing = 0; firing < 2; ++firing) {
            EXPECT_EQ(polishedArmed(), c.polished) << label;
            EXPECT_EQ(modeSwitchArmed(), c.modeSwitch) << label;
            poll();
        }
        // Every decision with a token warms the dictation path up first.
        EXPECT_EQ(services.calls.contains(QStringLiteral("microphone")), c.token) << label;
        rebuild();
    }
}

TEST_F(AppStateTest, RecordingAShortcutPausesHotkeysUntilTheRecorderEnds) {
    // Both hotkeys are armed and a dictation is recording when the recorder begins.
    AppState &app = buildReturningUser();
    // Arming warmed the dictation path up, overlay first.
    EXPECT_EQ(services.calls.mid(0, 3), (QStringList{QStringLiteral("overlay"), QStringLiteral("credentials"),
                                                     QStringLiteral("microphone")}));
    ASSERT_TRUE(polishedArmed());
    ASSERT_TRUE(modeSwitchArmed());
    startDictation();

    // Beginning the recording stops the running dictation and disarms both hotkeys. Neither a poll
    // nor the application becoming active re-arms them while it lasts.
    app.beginHotkeyRecording();
    EXPECT_TRUE(app.isRecordingHotkey());
    EXPECT_FALSE(app.dictation().isRecording());
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());
    poll();
    activity.becomeActive();
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());

    // The recorder's end is two calls: clearing the flag, then an explicit refresh that arms both
    // again.
    app.setIsRecordingHotkey(false);
    app.refreshHotkeys();
    EXPECT_TRUE(polishedArmed());
    EXPECT_TRUE(modeSwitchArmed());
}

TEST_F(AppStateTest, RevokedTrustStopsBothShortcutsWithinAPollAndLatchesSetup) {
    AppState &app = buildReturningUser();
    ASSERT_TRUE(app.canShowDashboard());
    // Work queued by construction runs first, so the spies below count only what the polls cause.
    clock.runPending();
    QSignalSpy changed(&app, &AppState::changed);
    QSignalSpy setup(&app, &AppState::requiresPermissionSetupChanged);
    QSignalSpy polled(&app, &AppState::polled);
    bool armedWhenPolled = true;
    // Samples the armed state at the moment polled fires, which shows the signal comes after that
    // tick's refreshes.
    QObject::connect(&app, &AppState::polled, [&] { armedWhenPolled = polishedArmed(); });
    for (int firing = 0; firing < 3; ++firing)
        poll();
    // Every refresh re-reports the unchanged grants; nothing bound to the coordinator hears of it. Each
    // tick itself is announced, for views that re-read what changes unannounced.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(polled.count(), 3);

    // Revoking trust: one poll disarms both hotkeys, latches requiresPermissionSetup and emits
    // changed once.
    trust.trusted = false;
    poll();
    // The tick is announced after its refreshes.
    EXPECT_FALSE(armedWhenPolled);
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());
    EXPECT_TRUE(app.requiresPermissionSetup());
    EXPECT_FALSE(app.canShowDashboard());
    EXPECT_EQ(changed.count(), 1);

    // Restoring trust alone does not clear the latch. Two more polls emit changed once more, and
    // requiresPermissionSetupChanged stays at its single emission. Only continueToDashboard clears
    // the latch and re-arms both.
    trust.trusted = true;
    poll();
    poll();
    EXPECT_TRUE(app.requiresPermissionSetup());
    EXPECT_FALSE(app.canShowDashboard());
    EXPECT_EQ(setup.count(), 1);
    EXPECT_EQ(changed.count(), 2);

    app.continueToDashboard();
    EXPECT_FALSE(app.requiresPermissionSetup());
    EXPECT_TRUE(app.canShowDashboard());
    EXPECT_TRUE(polishedArmed());
    EXPECT_TRUE(modeSwitchArmed());
}

TEST_F(AppStateTest, BecomingActiveRereadsLoginItemPermissionsAndHotkeysAtOnce) {
    // No clock advance here: activation alone re-reads the login item, the grants and the hotkeys.
    AppState &app = buildReturningUser();
    loginItems.current = LoginItemService::Status::requiresApproval;
    trust.trusted = false;
    activity.becomeActive();
    EXPECT_EQ(app.launchAtLogin().status(), LoginItemService::Status::requiresApproval);
    EXPECT_FALSE(app.permissions().accessibilityGranted());
    EXPECT_FALSE(polishedArmed());
    EXPECT_TRUE(app.requiresPermissionSetup());
}

TEST_F(AppStateTest, AShortcutHeldByAnotherClientIsRetriedByThePoll) {
    // The fake tap refuses this combination, as if another client held it. The polished fn key
    // still arms.
    eventTap.takenCombination = KeyCombination{modeSwitchCombo.keyCode, modeSwitchCombo.modifierFlagsRaw};
    buildReturningUser();
    EXPECT_TRUE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());
    poll();
    EXPECT_FALSE(modeSwitchArmed());
    // Once the combination is free, the next poll arms it without any other call.
    eventTap.takenCombination.reset();
    poll();
    EXPECT_TRUE(modeSwitchArmed());
}

TEST_F(AppStateTest, SwitchingTheModeShortcutOffStopsItAndPersists) {
    AppState &app = buildReturningUser();
    ASSERT_TRUE(modeSwitchArmed());
    // Switching off disarms only the mode switch and stores a real Bool false in the suite. A poll
    // keeps it off, and switching on arms it at once.
    app.setModeSwitchShortcutEnabled(false);
    EXPECT_FALSE(modeSwitchArmed());
    EXPECT_TRUE(polishedArmed());
    EXPECT_EQ(suite.object(SuiteKeys::modeSwitchShortcutEnabled), QVariant(false));
    poll();
    EXPECT_FALSE(modeSwitchArmed());
    app.setModeSwitchShortcutEnabled(true);
    EXPECT_TRUE(modeSwitchArmed());
    EXPECT_EQ(suite.object(SuiteKeys::modeSwitchShortcutEnabled), QVariant(true));
}

TEST_F(AppStateTest, ModeSwitchPressFlipsPersistsAndShowsTheModeOnlyWhenIdle) {
    AppState &app = buildReturningUser();
    QSignalSpy flips(&app, &AppState::quilloraEnabledChanged);
    // The press is swallowed. Once queued work runs, Quillora is off in both the coordinator and
    // config, the overlay shows the mode as off, and the flip is announced once.
    EXPECT_EQ(eventTap.send(comboEvent(KeyEvent::Type::keyDown)), TapDecision::swallow);
    clock.runPending();
    EXPECT_FALSE(app.quilloraEnabled());
    EXPECT_FALSE(config.quilloraEnabled());
    EXPECT_EQ(overlayModel.state(), OverlayState::modeChanged(false));
    EXPECT_EQ(flips.count(), 1);
    // The release is sent so the next press starts a fresh press.
    eventTap.send(comboEvent(KeyEvent::Type::keyUp));
    clock.runPending();

    startDictation();
    clock.runPending();
    EXPECT_TRUE(app.isRecording());
    const OverlayState listening = overlayModel.state();
    // While recording, a press still flips Quillora back on and stores it, but the overlay keeps
    // showing the listening state.
    eventTap.send(comboEvent(KeyEvent::Type::keyDown));
    clock.runPending();
    EXPECT_TRUE(app.quilloraEnabled());
    EXPECT_TRUE(config.quilloraEnabled());
    EXPECT_EQ(overlayModel.state(), listening);
}

TEST_F(AppStateTest, StatisticsVersionRisesAfterSessionsAndUsageReplies) {
    AppState &app = build();
    QSignalSpy spy(&app, &AppState::statsVersionChanged);
    // One completed session and one usage reply each count once: two announcements, and the
    // version reads 2.
    app.dictation().onSessionComplete(12);
    services.usageUpdated();
    EXPECT_EQ(app.statsVersion(), 2);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(AppStateTest, SignOutEndsOnTheSignInPageWithEverythingReleased) {
    // The stored account name and user ID let the test check that sign-out clears the name. The
    // trust revoked and restored below latches permission setup while the polished hotkey stays
    // armed.
    suite.setString(SuiteKeys::accountName, QStringLiteral("user@example.com"));
    suite.setString(SuiteKeys::userID, QStringLiteral("google"));
    AppState &app = buildReturningUser();
    trust.trusted = false;
    poll();
    trust.trusted = true;
    poll();
    ASSERT_TRUE(app.requiresPermissionSetup());
    ASSERT_TRUE(polishedArmed());
    startDictation();
    services.calls.clear();

    // The token vanishes from outside: the next poll disarms, the next monitor cycle signs out.
    removeToken();
    // The next poll sees the token gone and disarms both hotkeys.
    poll();
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(modeSwitchArmed());
    // The monitor's first cycle waits for its probe to be answered before it plans the next.
    ASSERT_TRUE(SessionRig::networkIdle(network));
    // Advances 30 on the virtual clock, after the first probe's reply was answered. waitUntil lets
    // the sign-out finish.
    clock.advance(30);
    ASSERT_TRUE(waitUntil([&] { return app.step() == Step::signIn; }));
    EXPECT_FALSE(app.requiresPermissionSetup());
    EXPECT_FALSE(app.dictation().isRecording());
    // Sign-out stops the recording once, and invalidate is the only service call. It also clears
    // the setup latch and the stored account name.
    EXPECT_EQ(transcriber.stops, 1);
    EXPECT_EQ(services.calls, QStringList{QStringLiteral("invalidate")});
    EXPECT_FALSE(app.auth().isSignedIn());
    EXPECT_FALSE(suite.contains(SuiteKeys::accountName));
    EXPECT_FALSE(app.canShowDashboard());
    // Onboarding stays complete: the next sign-in leads straight back to the dashboard.
    EXPECT_TRUE(app.onboardingComplete());
    // The same coordinator signs in again with a new token, and completed onboarding leads
    // straight to done and arms the polished hotkey.
    signInByEmail("token-2");
    EXPECT_EQ(app.step(), Step::done);
    EXPECT_TRUE(polishedArmed());
}

TEST_F(AppStateTest, SigningInRoutesFromTheSignInPage) {
    // Signing in moves from signIn to language for a new user with both grants, to permissions for
    // one missing accessibility, and to done for a returning user. Signing out returns to signIn
    // and disarms.
    const struct {
        bool onboardingComplete;
        bool bothGrants;
        Step expected;
    } cases[] = {
        {false, true, Step::language},
        {false, false, Step::permissions},
        {true, true, Step::done},
    };
    for (const auto &c : cases) {
        suite.setBool(SuiteKeys::onboardingComplete, c.onboardingComplete);
        grant(true, c.bothGrants);
        AppState &app = build();
        ASSERT_EQ(app.step(), Step::signIn);
        signInByEmail("token-1");
        EXPECT_EQ(app.step(), c.expected);
        EXPECT_EQ(polishedArmed(), c.bothGrants);
        app.sessionService().signOut();
        EXPECT_EQ(app.step(), Step::signIn);
        EXPECT_FALSE(polishedArmed());
        rebuild();
    }
}

TEST_F(AppStateTest, ASessionEstablishedOnAnotherPageKeepsThePage) {
    // With a token and onboarding not completed, the start step is permissions. Two advances with
    // both grants reach configure, and a later sign-in does not move the page.
    storeToken();
    AppState &app = build();
    app.advanceStep();
    app.advanceStep();
    ASSERT_EQ(app.step(), Step::configure);
    signInByEmail("token-2");
    EXPECT_EQ(app.step(), Step::configure);
}

TEST_F(AppStateTest, AnUnansweredKeychainKeepsStateAndDecidesTheFirstStepLater) {
    storeToken();
    suite.setBool(SuiteKeys::onboardingComplete, true);
    keychainBackend.setLocked(true);
    // With a locked keychain at build, the step stays signIn and nothing is armed. No dictation
    // may start, the dictation side reports the keychain locked, and no warm-up call is made at
    // all.
    AppState &app = build();
    clock.runPending();
    EXPECT_EQ(app.step(), Step::signIn);
    EXPECT_FALSE(polishedArmed());
    EXPECT_FALSE(app.dictation().sessionAllowed());
    EXPECT_TRUE(app.dictation().keychainLocked());
    EXPECT_FALSE(app.canShowDashboard());
    EXPECT_TRUE(services.calls.isEmpty());

    // The unlock and one poll decide done, arm both hotkeys and allow sessions.
    keychainBackend.setLocked(false);
    poll();
    EXPECT_EQ(app.step(), Step::done);
    EXPECT_TRUE(polishedArmed());
    EXPECT_TRUE(modeSwitchArmed());
    EXPECT_TRUE(app.dictation().sessionAllowed());
    EXPECT_FALSE(app.dictation().keychainLocked());
    EXPECT_TRUE(app.canShowDashboard());

    // Locked again: nothing is disarmed and no page changes, but no dictation may start.
    keychainBackend.setLocked(true);
    trust.trusted = false;
    poll();
    clock.advance(30);
    EXPECT_TRUE(polishedArmed());
    EXPECT_TRUE(modeSwitchArmed());
    EXPECT_EQ(app.step(), Step::done);
    EXPECT_FALSE(app.dictation().sessionAllowed());
    EXPECT_FALSE(app.requiresPermissionSetup());
    trust.trusted = true;
    app.refreshPermissions();
    EXPECT_TRUE(app.canShowDashboard());
    // The unlock question the session client asked is withdrawn with it.
    keychainBackend.cancelUnlock();
}

TEST_F(AppStateTest, TheGoogleCodeIsExchangedOnlyWithConsent) {
    // The client ID lets Google sign-in start. Both iterations share one fixture, so the token
    // checks depend on rebuild() between them.
    suite.setString(QStringLiteral("googleClientID"), QStringLiteral("123-test.apps.googleusercontent.com"));
    for (const bool consent : {false, true}) {
        AppState &app = build();
        app.setSignInConsent(consent);
        server.enqueue({200, QByteArrayLiteral(R"({"token":"tok-g","email":"person@example.com"})")});
        // Counting requests before the sign-in shows that without consent nothing reaches the
        // server.
        const qsizetype before = server.requests().size();
        app.auth().startGoogleSignIn();
        QUrl callback = web.redirectURI;
        callback.setQuery(QStringLiteral("code=4%2F0Abc"));
        ASSERT_TRUE(web.complete({callback, false, {}}));
        clock.runPending();
        // With consent the code is exchanged at /api/auth. The reply's e-mail becomes the display
        // name, its token is stored, and a new user with both grants lands on language.
        if (consent) {
            ASSERT_TRUE(waitUntil([&] { return app.auth().displayName() == u"person@example.com"; }));
            EXPECT_EQ(server.requests().last().path, "/api/auth");
            EXPECT_EQ(storedToken(), u"tok-g"_qs);
            EXPECT_EQ(app.step(), Step::language);
        } else {
            EXPECT_EQ(server.requests().size(), before);
            // Without consent the name stays "Google account", no token is stored and the page
            // stays signIn.
            EXPECT_EQ(app.auth().displayName(), u"Google account");
            EXPECT_EQ(storedToken(), std::nullopt);
            EXPECT_EQ(app.step(), Step::signIn);
        }
        rebuild();
    }
}

TEST_F(AppStateTest, OnboardingNavigation) {
    storeToken();
    AppState &app = build();
    ASSERT_EQ(app.step(), Step::permissions);
    // Each row sets the grants, then applies the move. Advancing from permissions needs both
    // grants. Going back from language leads to permissions only when a grant is missing.
    // Advancing past language and configure ignores the grants. done is the last step, and back
    // from done is configure.
    const struct {
        void (AppState::*operation)();
        bool mic;
        bool accessibility;
        Step expected;
    } moves[] = {
        // Nothing before the permissions page.
        {&AppState::goBackStep, true, true, Step::permissions},
        {&AppState::advanceStep, true, false, Step::permissions},
        {&AppState::advanceStep, false, true, Step::permissions},
        {&AppState::advanceStep, true, true, Step::language},
        // Nothing before the language page either while both grants are there.
        {&AppState::goBackStep, true, true, Step::language},
        {&AppState::goBackStep, false, true, Step::permissions},
        {&AppState::advanceStep, true, true, Step::language},
        {&AppState::advanceStep, false, false, Step::configure},
        {&AppState::advanceStep, true, true, Step::done},
        {&AppState::advanceStep, true, true, Step::done},
        {&AppState::goBackStep, true, true, Step::configure},
        {&AppState::goBackStep, false, false, Step::language},
    };
    for (const auto &move : moves) {
        grant(move.mic, move.accessibility);
        (app.*move.operation)();
        EXPECT_EQ(app.step(), move.expected) << int(move.expected);
    }
    // Reaching done by advancing does not mark onboarding complete.
    EXPECT_FALSE(app.onboardingComplete());
}

TEST_F(AppStateTest, BackFromPracticeCancelsThePracticeDictation) {
    storeToken();
    AppState &app = build();
    app.advanceStep();
    app.advanceStep();
    ASSERT_EQ(app.step(), Step::configure);
    app.dictation().practiceCanStart = [] { return true; };
    app.dictation().practiceOutput = [](const QString &) {};
    startDictation();
    // Going back from configure cancels the running practice dictation: the transcriber is stopped
    // once and the page is language.
    app.goBackStep();
    EXPECT_EQ(app.step(), Step::language);
    EXPECT_FALSE(app.dictation().isRecording());
    EXPECT_EQ(transcriber.stops, 1);
}

TEST_F(AppStateTest, TheSignInPageIgnoresNavigation) {
    // On signIn, both advance and back are ignored.
    AppState &app = build();
    app.advanceStep();
    app.goBackStep();
    EXPECT_EQ(app.step(), Step::signIn);
}

TEST_F(AppStateTest, FinishingPracticeCompletesOnboardingOnlyWhenIdleAndGranted) {
    storeToken();
    AppState &app = build();
    app.advanceStep();
    app.advanceStep();
    ASSERT_EQ(app.step(), Step::configure);
    app.dictation().practiceCanStart = [] { return true; };
    app.dictation().practiceOutput = [](const QString &) {};
    app.dictation().practiceContext = [] { return QString(); };

    // Still busy: "Go to dashboard" does nothing.
    startDictation();
    // While the dictation is busy, finishing is refused and the practice hooks stay set. The
    // cancel and the reported stop make it idle.
    app.finishConfiguration();
    EXPECT_EQ(app.step(), Step::configure);
    EXPECT_TRUE(app.dictation().isBusy());
    EXPECT_TRUE(app.dictation().practiceOutput);
    app.dictation().cancelSession();
    transcriber.reportStop();

    grant(false, true);
    // With the microphone denied, finishing sends the user to permissions and clears both practice
    // hooks. It neither completes onboarding nor activates the main window.
    app.finishConfiguration();
    EXPECT_EQ(app.step(), Step::permissions);
    EXPECT_FALSE(app.onboardingComplete());
    EXPECT_FALSE(app.dictation().practiceOutput);
    EXPECT_FALSE(app.dictation().practiceContext);
    EXPECT_EQ(workspace.mainWindowActivations, 0);

    grant(true, true);
    app.advanceStep();
    app.advanceStep();
    QSignalSpy completed(&app, &AppState::onboardingCompleteChanged);
    // With both grants, finishing from configure reaches done and stores the flag as true. It
    // announces the completion once and activates the main window once.
    app.finishConfiguration();
    EXPECT_EQ(app.step(), Step::done);
    EXPECT_TRUE(app.onboardingComplete());
    EXPECT_TRUE(app.setupComplete());
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(suite.object(SuiteKeys::onboardingComplete), QVariant(true));
    EXPECT_EQ(workspace.mainWindowActivations, 1);
    EXPECT_TRUE(app.canShowDashboard());
}

TEST_F(AppStateTest, CompletingAgainLeavesTheLoginItemDecisionAlone) {
    storeToken();
    AppState &app = build();
    // The first completion registers the login item once, which enables it.
    app.completeOnboarding();
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_EQ(loginItems.current, LoginItemService::Status::enabled);
    // The user switches launch at login off, opens setup again and completes it again.
    app.launchAtLogin().setLaunchAtLogin(false);
    app.restartOnboarding();
    EXPECT_TRUE(app.setupComplete());
    // Completing again after the user switched launch at login off neither registers again nor
    // changes the status. setupComplete stays true through the restart.
    app.completeOnboarding();
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_EQ(loginItems.current, LoginItemService::Status::notRegistered);
}

TEST_F(AppStateTest, RestartingOnboardingPicksTheStepAndKeepsStatistics) {
    // A keychain that misses the one answer at the click keeps a signed-in user signed in.
    enum class Token { present, absent, unanswered };
    const struct {
        Token token;
        bool bothGrants;
        Step expected;
    } cases[] = {
        {Token::present, true, Step::language},
        {Token::present, false, Step::permissions},
        {Token::absent, true, Step::signIn},
        {Token::unanswered, true, Step::language},
    };
    for (const auto &c : cases) {
        grant(true, false);
        AppState &app = buildReturningUser();
        ASSERT_TRUE(app.requiresPermissionSetup());
        if (c.token == Token::absent)
            removeToken();
        grant(true, c.bothGrants);
        app.refreshPermissions();
        const int activations = workspace.mainWindowActivations;
        // The keychain is unreachable only during restartOnboarding. An unanswered read there
        // counts as a token present, so the step is language.
        keychainBackend.setUnreachable(c.token == Token::unanswered);
        app.restartOnboarding();
        keychainBackend.setUnreachable(false);
        // In every row the restart stores the flag as false and clears the setup latch.
        // setupComplete stays true, usage recording is allowed, and the main window is activated
        // once more.
        EXPECT_EQ(app.step(), c.expected);
        EXPECT_FALSE(app.onboardingComplete());
        EXPECT_FALSE(app.requiresPermissionSetup());
        EXPECT_TRUE(app.setupComplete());
        EXPECT_TRUE(app.dictation().usageRecordingAllowed());
        EXPECT_EQ(suite.object(SuiteKeys::onboardingComplete), QVariant(false));
        EXPECT_EQ(workspace.mainWindowActivations, activations + 1);
        rebuild();
    }
}

TEST_F(AppStateTest, ContinueToDashboardNeedsTokenAndBothGrants) {
    grant(true, false);
    AppState &app = buildReturningUser();
    ASSERT_TRUE(app.requiresPermissionSetup());
    // Without a token, continuing is refused even with both grants. With the token back but no
    // microphone, it is refused again.
    removeToken();
    grant(true, true);
    app.continueToDashboard();
    EXPECT_TRUE(app.requiresPermissionSetup());
    storeToken();
    grant(false, true);
    app.continueToDashboard();
    EXPECT_TRUE(app.requiresPermissionSetup());
}

TEST_F(AppStateTest, TheReturningUsersPermissionsPageWorksThroughTheCoordinator) {
    grant(true, false);
    AppState &app = buildReturningUser();
    clock.runPending();
    ASSERT_TRUE(app.requiresPermissionSetup());
    // The page model works over the coordinator and the same clock. Its own refresh tick reads the
    // trust before the coordinator's next poll, so the page may continue while the dashboard is
    // still blocked.
    PermissionsStepModel page(app, clock, true);
    page.pageShown();
    EXPECT_FALSE(page.canContinue());

    // Granted outside the application: the page's own tick, before the coordinator's next poll, reads it.
    trust.trusted = true;
    clock.advance(PermissionsStepModel::refreshInterval);
    EXPECT_TRUE(page.accessibilityGranted());
    EXPECT_TRUE(page.canContinue());
    EXPECT_FALSE(app.canShowDashboard());

    // The page's continue goes through the coordinator: it clears the latch, allows the dashboard
    // and arms the polished hotkey.
    page.continueToDashboard();
    EXPECT_FALSE(app.requiresPermissionSetup());
    EXPECT_TRUE(app.canShowDashboard());
    EXPECT_TRUE(polishedArmed());
}

TEST_F(AppStateTest, EveryLanguageChoiceSharesTheCoordinatorsSelection) {
    config.setSelectedLanguageCodes({QStringLiteral("xx"), QStringLiteral("fr")});
    AppState &app = build();
    // The onboarding and dashboard models share one coordinator and config, so a choice made in
    // one shows in the other.
    LanguageChoicesModel onboarding(app, config);
    LanguageChoicesModel dashboard(app, config);
    EXPECT_EQ(onboarding.languages(), app.languages());
    // The stored code that the catalogue does not know still counts as a choice.
    EXPECT_FALSE(onboarding.automaticSelected());
    EXPECT_EQ(onboarding.selectedNames(), u"French");

    // Names are listed sorted, as "English, French". config stores the codes and reports "multi"
    // as the locale identifier once two languages are chosen.
    onboarding.applyLanguageSelection({QStringLiteral("fr"), QStringLiteral("en")});
    EXPECT_EQ(app.selectedLanguages(), (QSet<QString>{QStringLiteral("en"), QStringLiteral("fr")}));
    EXPECT_EQ(dashboard.selectedNames(), u"English, French");
    EXPECT_EQ(config.selectedLocaleIdentifier(), u"multi");

    // Choosing automatic empties the selection in the coordinator, in both models and in config.
    dashboard.chooseAutomatic();
    EXPECT_TRUE(app.selectedLanguages().isEmpty());
    EXPECT_TRUE(onboarding.automaticSelected());
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
}

TEST_F(AppStateTest, LanguageSummaryTexts) {
    AppState &app = build();
    // No selection gives the auto-detect text. One known code gives its English name, and an
    // unknown code shows as itself. Two or more give the count with auto-detect.
    EXPECT_EQ(app.languageSummary(), u"Any language · auto-detect");
    app.setSelectedLanguages({QStringLiteral("de")});
    EXPECT_EQ(app.languageSummary(), u"German");
    app.setSelectedLanguages({QStringLiteral("xx")});
    EXPECT_EQ(app.languageSummary(), u"xx");
    app.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("fr")});
    EXPECT_EQ(app.languageSummary(), u"2 languages · auto-detect");
    app.setSelectedLanguages({QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")});
    EXPECT_EQ(app.languageSummary(), u"3 languages · auto-detect");
    // The language views persist the codes themselves.
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
}

TEST_F(AppStateTest, CallbacksFallBackOnceTheCoordinatorIsGone) {
    storeToken();
    AppState &app = build();
    // The dictation's callbacks are copied out, so they can still be called after the coordinator
    // is destroyed. While it lives, with a token and onboarding not completed, sessions are
    // allowed and usage recording is not.
    const std::function<bool()> sessionAllowed = app.dictation().sessionAllowed;
    const std::function<bool()> usageRecordingAllowed = app.dictation().usageRecordingAllowed;
    EXPECT_TRUE(sessionAllowed());
    EXPECT_FALSE(usageRecordingAllowed());
    // A relay still queued when the coordinator goes.
    trust.trusted = false;
    app.refreshPermissions();
    // After destruction the copies give the opposite answers, false and true, and the activity
    // handler is removed. The later usage update and clock advance only have to run through
    // without reaching the destroyed coordinator.
    rebuild();
    EXPECT_FALSE(sessionAllowed());
    EXPECT_TRUE(usageRecordingAllowed());
    EXPECT_FALSE(activity.hasHandler());
    services.usageUpdated();
    clock.advance(60);
}

TEST_F(AppStateTest, SharedIsTheRegisteredInstanceWhileItLives) {
    AppState &app = build();
    // shared() returns the registered coordinator. Once that instance is destroyed, a new one can
    // be registered in its place.
    AppState::registerShared(app);
    EXPECT_EQ(&AppState::shared(), &app);
    rebuild();
    // Gone with its instance, so the next one may register.
    AppState &next = build();
    AppState::registerShared(next);
    EXPECT_EQ(&AppState::shared(), &next);
}
