// SPDX-License-Identifier: MIT
#include "FakeDefaultsStore.h"
#include "FakeProcessLauncher.h"
#include "FakeUpdateDialogs.h"
#include "HttpStandIn.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "app/AppVersion.h"
#include "platform/SuiteKeys.h"
#include "updates/AppcastReader.h"
#include "updates/UpdateVersion.h"
#include "updates/UpdaterController.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace {

QByteArray appcast(const QByteArray &items) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:up=\"https://quillora.app/xml/appcast\">"
           "<channel><title>Quillora</title>" +
           items + "</channel></rss>";
}

QByteArray linuxItem(const QByteArray &version, const QByteArray &os = "linux") {
    return "<item><title>Quillora " + version + "</title><link>https://quillora.app/download/" + version +
           "</link><enclosure url=\"https://quillora.app/Quillora-" + version +
           ".AppImage\" length=\"12\" up:os=\"" + os + "\" up:version=\"" + version +
           "\" up:shortVersionString=\"" + version + "\" type=\"application/octet-stream\"/></item>";
}

} // namespace

TEST(UpdateVersionTest, OrdersNumericRuns) {
    struct Case {
        const char *left;
        const char *right;
        int order;
    };
    const Case cases[] = {
        {"1.10", "1.9", 1},          {"1.9", "1.10", -1}, {"1.2", "1.2.0", 0},
        {"2.0", "10.0", -1},         {"1.02", "1.2", 0},  {"1.2.1", "1.2", 1},
        {"1.3 (45)", "1.3 (44)", 1}, {"v2", "1.99", 1},   {"99999999999999999999", "9", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareUpdateVersions(QString::fromLatin1(c.left), QString::fromLatin1(c.right)), c.order)
            << c.left << " vs " << c.right;
}

TEST(AppVersionTest, ShortVersionOrDash) {
    BundleInfo info;
    EXPECT_EQ(appVersionText(info), QStringLiteral("\u2014"));
    info.shortVersion = QStringLiteral("1.4.2");
    EXPECT_EQ(appVersionText(info), QStringLiteral("1.4.2"));
}

TEST(AppcastReaderTest, PicksTheNewestLinuxRelease) {
    const AppcastReader::Result result =
        AppcastReader::read(appcast(linuxItem("1.9") + linuxItem("1.10") + linuxItem("2.0", "macos") +
                                    "<item><title>notes only</title></item>"));
    ASSERT_TRUE(result.error.isEmpty());
    ASSERT_TRUE(result.newest);
    EXPECT_EQ(result.newest->version, u"1.10"_qs);
    EXPECT_EQ(result.newest->url, QUrl(u"https://quillora.app/Quillora-1.10.AppImage"_qs));
    EXPECT_EQ(result.newest->downloadPage, QUrl(u"https://quillora.app/download/1.10"_qs));
    EXPECT_EQ(result.newest->length, 12);
}

TEST(AppcastReaderTest, VersionFromItemElementsAndSignatureDecoded) {
    const QByteArray signature(64, '\x5a');
    const AppcastReader::Result result = AppcastReader::read(appcast(
        "<item><up:version>7</up:version><up:shortVersionString>1.7</up:shortVersionString>"
        "<enclosure url=\"https://quillora.app/q.AppImage\" length=\"x\" up:os=\"linux\" up:edSignature=\"" +
        signature.toBase64() + "\"/></item>"));
    ASSERT_TRUE(result.newest);
    EXPECT_EQ(result.newest->version, u"7"_qs);
    EXPECT_EQ(result.newest->shortVersion, u"1.7"_qs);
    EXPECT_EQ(result.newest->length, -1);
    EXPECT_EQ(result.newest->signature, signature);
    EXPECT_EQ(result.newest->downloadPage, result.newest->url);
}

// The page opens in the browser: only what the updater would fetch itself, else the download, else none.
TEST(AppcastReaderTest, DownloadPageIsHttpsOrLoopback) {
    const struct {
        const char *link;
        const char *enclosure;
        const char *page;
    } cases[] = {
        {"https://quillora.app/download", "https://quillora.app/q.AppImage", "https://quillora.app/download"},
        {"http://127.0.0.1:8080/download", "https://quillora.app/q.AppImage",
         "http://127.0.0.1:8080/download"},
        {"http://localhost/download", "https://quillora.app/q.AppImage", "http://localhost/download"},
        {"http://quillora.app/download", "https://quillora.app/q.AppImage",
         "https://quillora.app/q.AppImage"},
        {"file:///etc/passwd", "https://quillora.app/q.AppImage", "https://quillora.app/q.AppImage"},
        {"javascript:alert(1)", "https://quillora.app/q.AppImage", "https://quillora.app/q.AppImage"},
        {"ftp://quillora.app/download", "https://quillora.app/q.AppImage", "https://quillora.app/q.AppImage"},
        {"smb://host/share", "file:///tmp/q.AppImage", ""},
        {"https:///download", "http://quillora.app/q.AppImage", ""},
    };
    for (const auto &c : cases) {
        const AppcastReader::Result result =
            AppcastReader::read(appcast(QByteArray("<item><link>") + c.link + "</link><enclosure url=\"" +
                                        c.enclosure + "\" up:os=\"linux\" up:version=\"2\"/></item>"));
        ASSERT_TRUE(result.newest) << c.link;
        EXPECT_EQ(result.newest->downloadPage, QUrl(QString::fromLatin1(c.page))) << c.link;
    }
}

TEST(AppcastReaderTest, MalformedFeeds) {
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("<html><body/></html>"), appcast(linuxItem("1.2")).chopped(10),
          QByteArray("{\"version\":\"2\"}")}) {
        const AppcastReader::Result result = AppcastReader::read(bytes);
        EXPECT_EQ(result.error, u"The update feed is malformed."_qs) << bytes.constData();
        EXPECT_FALSE(result.newest);
    }
}

class UpdaterControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(feed.listen());
        suite.setString(SuiteKeys::updateFeedURL, feed.url().toString() + u"/appcast.xml"_qs);
    }

    std::unique_ptr<UpdaterController> makeUpdater() {
        auto updater = std::make_unique<UpdaterController>(UpdaterController::Dependencies{
            clock, suite, network, dialogs, launcher, u"1.9"_qs, QString(), QByteArray()});
        QObject::connect(updater.get(), &UpdaterController::canCheckForUpdatesChanged,
                         [this](bool canCheck) { published.append(canCheck); });
        return updater;
    }

    qsizetype feedRequests() const { return feed.requests().size(); }
    bool waitForRequests(qsizetype count) {
        return waitUntil([&] { return feedRequests() >= count; });
    }

    VirtualClock clock;
    FakeDefaultsStore suite;
    QNetworkAccessManager network;
    FakeUpdateDialogs dialogs;
    FakeProcessLauncher launcher;
    HttpStandIn feed;
    QList<bool> published;
};

TEST_F(UpdaterControllerTest, CannotCheckUntilStartedNorWhileACheckRuns) {
    feed.enqueue({200, appcast(linuxItem("1.9")), true});
    const auto updater = makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(feedRequests(), 0);

    // Started from the main queue; the first automatic check is due at once, having never run.
    clock.runPending();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(feed.requests()[0].path, QByteArray("/appcast.xml"));
    updater->checkForUpdates();

    feed.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return updater->canCheckForUpdates(); }));
    EXPECT_EQ(feedRequests(), 1);
    EXPECT_EQ(published, (QList<bool>{true, false, true}));
    // A quiet check: nothing newer, nothing shown.
    EXPECT_TRUE(dialogs.upToDate.isEmpty());
}

TEST_F(UpdaterControllerTest, NoFeedLeavesTheUpdaterOff) {
    suite.setString(SuiteKeys::updateFeedURL, QString());
    const auto updater = makeUpdater();
    clock.advance(3 * UpdaterController::checkInterval);
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(UpdaterControllerTest, ChecksOnceADayFromThePersistedLastCheck) {
    feed.setFallback({200, appcast(linuxItem("1.9"))});
    // The last check was 23 hours ago, before this start.
    suite.setInteger(SuiteKeys::updaterLastCheckTime, clock.wallNow().toSecsSinceEpoch() - 23 * 3600);
    const auto updater = makeUpdater();
    clock.advance(3600 - 1);
    EXPECT_EQ(feedRequests(), 0);
    clock.advance(1);
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return updater->canCheckForUpdates(); }));
    EXPECT_EQ(suite.integerValue(SuiteKeys::updaterLastCheckTime), clock.wallNow().toSecsSinceEpoch());

    clock.advance(UpdaterController::checkInterval - 1);
    EXPECT_EQ(feedRequests(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitForRequests(2));
}

TEST_F(UpdaterControllerTest, UserCheckReportsEveryOutcome) {
    suite.setInteger(SuiteKeys::updaterLastCheckTime, clock.wallNow().toSecsSinceEpoch());
    const auto updater = makeUpdater();
    clock.runPending();
    ASSERT_TRUE(updater->canCheckForUpdates());

    const auto checkAgainst = [&](const HttpStandIn::Reply &reply) {
        feed.enqueue(reply);
        const qsizetype before = feedRequests();
        updater->checkForUpdates();
        ASSERT_TRUE(waitForRequests(before + 1));
        ASSERT_TRUE(waitUntil([&] { return updater->canCheckForUpdates(); }));
    };

    checkAgainst({200, appcast(linuxItem("1.9") + linuxItem("1.2"))});
    EXPECT_EQ(dialogs.upToDate, QStringList{u"1.9"_qs});

    checkAgainst({200, "<rss><channel><item>"});
    checkAgainst({500, "broken"});
    ASSERT_EQ(dialogs.errors.size(), 2);
    EXPECT_EQ(dialogs.errors[0], u"The update feed is malformed."_qs);
    EXPECT_TRUE(dialogs.errors[1].startsWith(u"The update feed could not be read: "_qs))
        << dialogs.errors[1].toStdString();

    // Not an AppImage: the newer release is offered with its download page only.
    dialogs.acceptOffers = true;
    checkAgainst({200, appcast(linuxItem("1.10"))});
    ASSERT_EQ(dialogs.offers.size(), 1);
    EXPECT_EQ(dialogs.offers[0].versionText, u"1.10"_qs);
    EXPECT_EQ(dialogs.offers[0].currentVersionText, u"1.9"_qs);
    EXPECT_EQ(dialogs.offers[0].downloadPage, QUrl(u"https://quillora.app/download/1.10"_qs));
    EXPECT_FALSE(dialogs.offers[0].installable);
    EXPECT_EQ(feedRequests(), 4);
    EXPECT_TRUE(launcher.launches.isEmpty());
}

TEST_F(UpdaterControllerTest, FeedOutsideLoopbackMustBeHttps) {
    suite.setString(SuiteKeys::updateFeedURL, u"http://updates.quillora.invalid/appcast.xml"_qs);
    suite.setInteger(SuiteKeys::updaterLastCheckTime, clock.wallNow().toSecsSinceEpoch());
    const auto updater = makeUpdater();
    clock.runPending();
    updater->checkForUpdates();
    EXPECT_EQ(dialogs.errors, QStringList{u"The update feed is not offered over HTTPS."_qs});
    EXPECT_TRUE(updater->canCheckForUpdates());
}
