// SPDX-License-Identifier: MIT
#include "TrayMenuRig.h"
#include "platform/StandardDefaultsKeys.h"
#include "platform/SuiteKeys.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A privacy-settings opener for a desktop without the requested page.
struct NoSettingsPage final : PrivacySettingsOpener {
    bool openPrivacyPane(const QUrl &url) override {
        opened.append(url);
        return false;
    }
    QList<QUrl> opened;
};

class TrayMenuModelTest : public ::testing::Test, public TrayMenuRig {};

} // namespace

TEST_F(TrayMenuModelTest, StatusLineFirstMatchWins) {
    struct Case {
        bool recording;
        bool onboarded;
        bool signedIn;
        QString status;
    };
    const Case cases[] = {
        {false, true, true, u"Hold Right Ctrl to dictate"_qs},
        {false, true, false, u"Sign in to start dictating"_qs},
        {false, false, true, u"Finish setup to start dictating"_qs},
        {false, false, false, u"Finish setup to start dictating"_qs},
        {true, false, false, u"Listening… (release your hotkey)"_qs},
        {true, true, true, u"Listening… (release your hotkey)"_qs},
    };
    const auto model = makeModel();
    for (const Case &c : cases) {
        recording = c.recording;
        onboarded = c.onboarded;
        signedIn = c.signedIn;
        EXPECT_EQ(model->statusText(), c.status);
        EXPECT_EQ(model->isRecording(), c.recording);
    }
    EXPECT_EQ(model->languageText(), u"Language: Any language · auto-detect"_qs);
    EXPECT_EQ(model->versionLine(), u"Quillora —"_qs);
}

TEST_F(TrayMenuModelTest, ScreenAwarenessWritesThroughTheCoordinator) {
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &TrayMenuModel::changed);
    model->setScreenAwareness(false);
    EXPECT_FALSE(screenAware);
    EXPECT_FALSE(model->screenAwarenessChecked());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TrayMenuModelTest, LaunchAtLoginEnablingRules) {
    using Status = LoginItemService::Status;
    struct Case {
        bool allowed;
        Status status;
        bool checked;
        bool enabled;
    };
    // From a read-only volume only an item enabled earlier stays switchable, so it can be turned off.
    const Case cases[] = {
        {true, Status::notRegistered, false, true},
        {true, Status::enabled, true, true},
        {false, Status::notRegistered, false, false},
        {false, Status::enabled, true, true},
    };
    const auto model = makeModel();
    for (const Case &c : cases) {
        registrationAllowed = c.allowed;
        loginItem.current = c.status;
        model->refreshShownState();
        EXPECT_EQ(model->launchAtLoginChecked(), c.checked);
        EXPECT_EQ(model->launchAtLoginEnabled(), c.enabled);
        EXPECT_FALSE(model->needsAttentionVisible());
    }
}

TEST_F(TrayMenuModelTest, FailedLaunchAtLoginStaysOffAndNeedsAttention) {
    loginItem.registerError = u"The autostart folder is read-only."_qs;
    NoSettingsPage noPage;
    TrayMenuModel model(environment(noPage, updater));
    QSignalSpy changed(&model, &TrayMenuModel::changed);

    model.setLaunchAtLogin(true);
    EXPECT_FALSE(model.launchAtLoginChecked());
    EXPECT_TRUE(model.needsAttentionVisible());
    EXPECT_GE(changed.count(), 1);

    model.openLoginItemSettings();
    EXPECT_EQ(noPage.opened, QList<QUrl>{QUrl(TrayMenuModel::loginItemsPane)});
    EXPECT_EQ(workspace.revealedFiles, QStringList{loginItemPath});

    // Another program registers the item: the poll finds it without the menu opening.
    loginItem.current = LoginItemService::Status::enabled;
    changed.clear();
    poll();
    EXPECT_TRUE(model.launchAtLoginChecked());
    EXPECT_FALSE(model.needsAttentionVisible());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(TrayMenuModelTest, DesktopSettingsPageOpensInsteadOfRevealing) {
    const auto model = makeModel();
    model->openLoginItemSettings();
    EXPECT_EQ(systemSettings.opened.size(), 1);
    EXPECT_TRUE(workspace.revealedFiles.isEmpty());
}

TEST_F(TrayMenuModelTest, PasteLoggingRecordsOneStartAndGatesItsItems) {
    const auto model = makeModel();
    EXPECT_FALSE(model->pasteLoggingChecked());
    EXPECT_FALSE(model->keepClipboardEnabled());
    EXPECT_FALSE(model->markFailedEnabled());

    model->setPasteLogging(true);
    model->setPasteLogging(true);
    EXPECT_TRUE(model->pasteLoggingChecked());
    EXPECT_TRUE(model->keepClipboardEnabled());
    EXPECT_TRUE(model->markFailedEnabled());
    EXPECT_EQ(diagnostics.records(u"diagnostics_started"_qs).size(), 1);

    model->setKeepClipboard(true);
    EXPECT_TRUE(model->keepClipboardChecked());
    EXPECT_TRUE(diagnostics.log.pasteDiagnosticsKeepClipboard());

    const QUuid session = QUuid::createUuid();
    diagnostics.log.setLastPasteSessionID(session);
    model->markLastPasteFailed();
    const QList<QJsonObject> failures = diagnostics.records(u"user_reported_paste_failure"_qs);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0][u"session"_qs].toString(), session.toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(TrayMenuModelTest, OutsideEditOfTheSwitchOnlyMovesTheCheck) {
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &TrayMenuModel::changed);
    diagnostics.standard.setBool(StandardDefaultsKeys::pasteDiagnosticsEnabled, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model->pasteLoggingChecked());
    EXPECT_TRUE(diagnostics.records(u"diagnostics_started"_qs).isEmpty());
}

TEST_F(TrayMenuModelTest, OpenDiagnosticLogsCreatesTheFolderAndOpensItEvenWhenThatFails) {
    const auto model = makeModel();
    model->openDiagnosticLogs();
    EXPECT_TRUE(QDir(diagnostics.log.folder()).exists());
    EXPECT_EQ(workspace.openedURLs, QList<QUrl>{QUrl::fromLocalFile(diagnostics.log.folder())});

    // A file in the way of the folder.
    QDir(diagnostics.log.folder()).removeRecursively();
    QFile blocker(diagnostics.log.folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    model->openDiagnosticLogs();
    EXPECT_EQ(workspace.openedURLs.size(), 2);
}

TEST_F(TrayMenuModelTest, CopyLatestDictationNeedsOne) {
    const auto model = makeModel();
    EXPECT_FALSE(model->copyLatestEnabled());
    model->copyLatestDictation();
    EXPECT_TRUE(copied.isEmpty());

    lastOutput = FormattedText{u"Hello world"_qs, u"<p>Hello <b>world</b></p>"_qs};
    EXPECT_TRUE(model->copyLatestEnabled());
    model->copyLatestDictation();
    EXPECT_EQ(copied, QList<FormattedText>{*lastOutput});
}

TEST_F(TrayMenuModelTest, CheckForUpdatesFollowsTheUpdater) {
    const auto model = makeModel();
    EXPECT_FALSE(model->checkForUpdatesEnabled());

    suite.setString(SuiteKeys::updateFeedURL, u"https://quillora.app/appcast.xml"_qs);
    suite.setInteger(SuiteKeys::updaterLastCheckTime, clock.wallNow().toSecsSinceEpoch());
    UpdaterController started({clock, suite, network, dialogs, launcher, u"1.0"_qs, {}, {}});
    TrayMenuModel withFeed(environment(systemSettings, started));
    QSignalSpy changed(&withFeed, &TrayMenuModel::changed);
    EXPECT_FALSE(withFeed.checkForUpdatesEnabled());
    clock.runPending();
    EXPECT_TRUE(withFeed.checkForUpdatesEnabled());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(TrayMenuModelTest, IconWaitsABoundedTimeForATrayHost) {
    trayHost.available = true;
    EXPECT_TRUE(makeModel()->isTrayHostSettled());

    // The panel comes up a second after us.
    trayHost.available = false;
    const auto late = makeModel();
    QSignalSpy settled(late.get(), &TrayMenuModel::trayHostSettled);
    clock.advance(0.5);
    EXPECT_FALSE(late->isTrayHostSettled());
    trayHost.available = true;
    clock.advance(0.5);
    ASSERT_EQ(settled.count(), 1);
    EXPECT_TRUE(settled[0][0].toBool());
    EXPECT_TRUE(late->isTrayHostSettled());

    // No panel at all: the wait ends after its bound, and the queries end with it.
    trayHost.available = false;
    const auto none = makeModel();
    QSignalSpy gaveUp(none.get(), &TrayMenuModel::trayHostSettled);
    clock.advance(TrayMenuModel::trayHostTimeout);
    ASSERT_EQ(gaveUp.count(), 1);
    EXPECT_FALSE(gaveUp[0][0].toBool());
    const int queries = trayHost.queries;
    clock.advance(TrayMenuModel::trayHostTimeout);
    EXPECT_EQ(trayHost.queries, queries);
}
