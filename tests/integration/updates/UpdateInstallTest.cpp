// SPDX-License-Identifier: MIT
#include "FakeDefaultsStore.h"
#include "FakeProcessLauncher.h"
#include "FakeUpdateDialogs.h"
#include "HttpStandIn.h"
#include "TmpfsMount.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "platform/SuiteKeys.h"
#include "updates/UpdaterController.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>

namespace {

// An Ed25519 key pair made for this run.
class SigningKey {
public:
    // Makes a fresh Ed25519 key with OpenSSL's EVP API; the unique_ptr frees the context on every
    // path. If the context or keygen init fails, key stays null and m_key holds nothing.
    SigningKey() {
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY *key = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &key);
        m_key.reset(key);
    }

    // Ed25519 public keys are 32 raw bytes. The buffer is allocated up front, and size carries its
    // capacity in and the written length out.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }

    // Ed25519 signs in one shot: the init takes no digest (nullptr), and EVP_DigestSign signs the
    // whole message at once into the 64-byte buffer.
    QByteArray sign(const QByteArray &data) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = size_t(signature.size());
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
        return signature;
    }

private:
    // Owns the EVP_PKEY and frees it with EVP_PKEY_free. It starts empty, so the constructor can
    // reset it to whatever keygen produced.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

// The two payloads differ in both content and length. Reading the file back shows whether an
// install happened, and the short and long cases are cut from release.
const QByteArray installed = "#!/bin/sh\necho installed 1.0\n";
const QByteArray release = "#!/bin/sh\necho release 2.0, a little longer\n";

class UpdateInstallTest : public ::testing::Test {
protected:
    // With acceptOffers true, the fake dialogs accept every offer, so a check goes on to download
    // when the updater can install.
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(folder.isValid());
        appImage = folder.filePath(u"Quillora-x86_64.AppImage"_qs);
        QFile file(appImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installed);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        suite.setString(SuiteKeys::updateFeedURL, server.url().toString() + u"/appcast.xml"_qs);
        suite.setInteger(SuiteKeys::updaterLastCheckTime, clock.wallNow().toSecsSinceEpoch());
        dialogs.acceptOffers = true;
    }

    // Serves an appcast offering 2.0 with the given download, then the download itself.
    void serve(const QByteArray &payload, const QByteArray &enclosureURL, qint64 length,
               const QByteArray &signature, bool holdDownload = false) {
        // Builds an RSS item whose enclosure carries url, length, os, version and the base64
        // signature in the q namespace. The link element is what the updater offers as the
        // download page when it cannot install.
        const QByteArray feed = "<rss xmlns:q=\"https://quillora.app/xml/appcast\"><channel><item>"
                                "<link>https://quillora.app/download</link><enclosure url=\"" +
                                enclosureURL + "\" length=\"" + QByteArray::number(length) +
                                "\" q:os=\"linux\" q:version=\"2.0\" q:edSignature=\"" +
                                signature.toBase64() + "\"/></item></channel></rss>";
        server.setResponder(
            [feed, payload, holdDownload](const HttpStandIn::Request &request) -> HttpStandIn::Reply {
                if (request.path == "/appcast.xml")
                    return {200, feed};
                if (request.path == "/Quillora-2.0.AppImage")
                    return {200, payload, holdDownload};
                return {404, {}};
            });
    }
    QByteArray downloadURL() const { return server.url().toString().toUtf8() + "/Quillora-2.0.AppImage"; }

    // The last Dependencies member is a relaunch hook that records how many launches had happened
    // when it ran. runPending lets the constructor's scheduled work finish before the test acts.
    std::unique_ptr<UpdaterController> makeUpdater(const QByteArray &publicKey) {
        auto updater = std::make_unique<UpdaterController>(UpdaterController::Dependencies{
            clock, suite, network, dialogs, launcher, u"1.0"_qs, appImage, publicKey,
            [this] { launchesBeforeRelaunchHook.append(launcher.launches.size()); }});
        clock.runPending();
        return updater;
    }

    // Runs a user check through to its end: an install's result, or the offer's refusal.
    void checkAndWait(UpdaterController &updater) {
        updater.checkForUpdates();
        // The wait ends only when the updater is idle again and an error was shown or a process
        // launched. A run that ends with neither fails this assertion, so tests expecting neither
        // wait on their own.
        ASSERT_TRUE(waitUntil([&] {
            return updater.canCheckForUpdates() &&
                   (!dialogs.errors.isEmpty() || !launcher.launches.isEmpty());
        }));
    }

    // Returns an empty array when the file cannot be opened, which then differs from both
    // payloads.
    QByteArray installedBytes() const {
        QFile file(appImage);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Includes hidden files, so a leftover staging file from an install would appear in the list.
    QStringList folderEntries() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    VirtualClock clock;
    FakeDefaultsStore suite;
    QNetworkAccessManager network;
    FakeUpdateDialogs dialogs;
    FakeProcessLauncher launcher;
    HttpStandIn server;
    QTemporaryDir folder;
    QString appImage;
    SigningKey key;
    QList<qsizetype> launchesBeforeRelaunchHook;
};

} // namespace

TEST_F(UpdateInstallTest, ReplacesTheAppImageAndStartsIt) {
    // The signature covers exactly the release bytes and the announced length equals their size,
    // so every check passes.
    serve(release, downloadURL(), release.size(), key.sign(release));
    const auto updater = makeUpdater(key.publicKey());
    QSignalSpy quit(updater.get(), &UpdaterController::quitRequested);
    checkAndWait(*updater);

    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    ASSERT_EQ(dialogs.offers.size(), 1);
    EXPECT_TRUE(dialogs.offers[0].installable);
    EXPECT_EQ(installedBytes(), release);
    // The installed file ends up with read and execute for group and others on top of owner read,
    // write and execute, unlike the owner-only mode set in SetUp.
    EXPECT_EQ(QFile::permissions(appImage), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Only the AppImage itself is left in the folder, with no downloaded or staged copy beside it.
    EXPECT_EQ(folderEntries(), QStringList{u"Quillora-x86_64.AppImage"_qs});
    // The replaced file is started from its own path with no arguments.
    EXPECT_EQ(launcher.launches, (QList<FakeProcessLauncher::Launch>{{appImage, {}, false}}));
    // The single-instance socket is let go before the new file starts, or the new file would hand
    // itself over to this one and end.
    EXPECT_EQ(launchesBeforeRelaunchHook, QList<qsizetype>{0});
    // A single quitRequested asks the running process to end after starting the new file.
    EXPECT_EQ(quit.count(), 1);
}

// One updater serves every case, which also shows that a refused install leaves it able to check
// again.
TEST_F(UpdateInstallTest, BadDownloadsLeaveTheInstalledFileAsItWas) {
    SigningKey stranger;
    struct Case {
        const char *what;
        QByteArray payload;
        QByteArray url;
        qint64 length;
        QByteArray signature;
        QString error;
    };
    // Both version strings are three characters long, so the tampered payload keeps release's
    // length. Only the signature check can tell it apart.
    const QByteArray tampered = QByteArray(release).replace("2.0", "6.6");
    // In the "longer" case the feed announces 10 bytes and signs the first 10. A download cut at
    // the announced length would verify, so the error must come from the excess bytes. An empty
    // signature is reported as a malformed feed, and a plain-HTTP enclosure is refused with its
    // own message.
    const Case cases[] = {
        {"signed by another key", release, downloadURL(), release.size(), stranger.sign(release),
         u"The downloaded update is not signed by Quillora's key."_qs},
        {"tampered", tampered, downloadURL(), release.size(), key.sign(release),
         u"The downloaded update is not signed by Quillora's key."_qs},
        {"short", release.left(10), downloadURL(), release.size(), key.sign(release),
         u"The downloaded update is incomplete."_qs},
        {"longer than announced", release, downloadURL(), 10, key.sign(release.left(10)),
         u"The downloaded update is larger than the feed says."_qs},
        {"no signature", release, downloadURL(), release.size(), {}, u"The update feed is malformed."_qs},
        {"plain HTTP", release, "http://downloads.quillora.invalid/Quillora-2.0.AppImage", release.size(),
         key.sign(release), u"The update is not offered over HTTPS."_qs},
    };
    const auto updater = makeUpdater(key.publicKey());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.errors.clear();
        serve(c.payload, c.url, c.length, c.signature);
        checkAndWait(*updater);
        // errors is cleared before each case, so exactly one message must appear. Unchanged bytes,
        // an unchanged folder and no launch show nothing was installed.
        EXPECT_EQ(dialogs.errors, QStringList{c.error});
        EXPECT_EQ(installedBytes(), installed);
        EXPECT_EQ(folderEntries(), QStringList{u"Quillora-x86_64.AppImage"_qs});
        EXPECT_TRUE(launcher.launches.isEmpty());
    }
}

// Write access is not tested through file modes: the tests run as root, whom modes do not stop.
TEST_F(UpdateInstallTest, WithoutAnAppImageOrAKeyTheDownloadPageIsOffered) {
    // Both cases share this feed. The total of two server requests means each case fetched only
    // the appcast and never downloaded.
    serve(release, downloadURL(), release.size(), key.sign(release));
    struct Case {
        const char *what;
        QString appImage;
        QByteArray publicKey;
    };
    const Case cases[] = {
        {"AppImage gone", folder.filePath(u"Moved.AppImage"_qs), key.publicKey()},
        {"no key built in", appImage, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.offers.clear();
        // Built without a relaunch hook, since no install can happen in either case.
        UpdaterController updater(
            {clock, suite, network, dialogs, launcher, u"1.0"_qs, c.appImage, c.publicKey});
        clock.runPending();
        updater.checkForUpdates();
        // Waits for the offer itself because checkAndWait needs an error or a launch, and neither
        // happens here.
        ASSERT_TRUE(waitUntil([&] { return !dialogs.offers.isEmpty() && updater.canCheckForUpdates(); }));
        EXPECT_FALSE(dialogs.offers[0].installable);
        // When it cannot install, the updater offers the feed's link element as the download page.
        EXPECT_EQ(dialogs.offers[0].downloadPage, QUrl(u"https://quillora.app/download"_qs));
    }
    EXPECT_EQ(installedBytes(), installed);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(UpdateInstallTest, TeardownDuringACheckOrADownloadIsSilent) {
    // The stored last-check time is read before any check, for comparison once the first updater
    // is destroyed.
    const qint64 lastCheck = suite.integerValue(SuiteKeys::updaterLastCheckTime);
    // Every request gets a held empty 200, so the first updater is stuck fetching the feed.
    server.setResponder([](const HttpStandIn::Request &) { return HttpStandIn::Reply{200, {}, true}; });
    auto checking = makeUpdater(key.publicKey());
    checking->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    // Even with 60 virtual seconds passed, destroying the updater mid-check must leave the stored
    // last-check time unchanged.
    clock.advance(60);
    checking.reset();
    EXPECT_EQ(suite.integerValue(SuiteKeys::updaterLastCheckTime), lastCheck);

    serve(release, downloadURL(), release.size(), key.sign(release), true);
    auto downloading = makeUpdater(key.publicKey());
    downloading->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
    downloading.reset();

    // Destroying an updater mid-download shows no error, leaves the installed bytes and folder as
    // they were, and starts nothing.
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(installedBytes(), installed);
    EXPECT_EQ(folderEntries(), QStringList{u"Quillora-x86_64.AppImage"_qs});
    EXPECT_TRUE(launcher.launches.isEmpty());
}

TEST_F(UpdateInstallTest, AFullDiskLeavesTheInstalledFileAsItWas) {
    const QString volume = folder.filePath(u"volume"_qs);
    ASSERT_TRUE(QDir().mkpath(volume));
    // A 64 KiB tmpfs cannot hold the 1 MiB download. The test is skipped when the mount cannot be
    // made.
    const TmpfsMount disk(volume, 64 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "needs root in a mount namespace of its own";
    // appImage is moved into the small volume. The SetUp copy in the temporary folder stays but is
    // no longer used.
    appImage = volume + u"/Quillora-x86_64.AppImage"_qs;
    QFile file(appImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(installed);
    file.close();

    // 1 MiB is sixteen times the volume's 64 KiB.
    const QByteArray large(1024 * 1024, 'q');
    serve(large, downloadURL(), large.size(), key.sign(large));
    const auto updater = makeUpdater(key.publicKey());
    checkAndWait(*updater);

    ASSERT_EQ(dialogs.errors.size(), 1);
    // Only the fixed prefix of the message is checked; the detail that follows is left open.
    EXPECT_TRUE(dialogs.errors[0].startsWith(u"The update could not be saved: "_qs))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(installedBytes(), installed);
    // No partial download is left on the full volume.
    EXPECT_EQ(QDir(volume).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Quillora-x86_64.AppImage"_qs});
    EXPECT_TRUE(launcher.launches.isEmpty());
}
