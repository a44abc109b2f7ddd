// SPDX-License-Identifier: MIT
// The GNOME keyring of the test session locked under a signed-in session, as after the screen was locked
// or the keyring was locked by hand. The session client must not freeze, must not take the locked keyring
// for a signed-out one, must ask once for the unlock (the keyring's own dialog on the test display), and
// carry on once the user typed the password. A sign-in that cannot save its token asks for the unlock
// itself, and a dictation says that the keyring is locked rather than that nobody is signed in.
#include "HttpStandIn.h"
#include "SessionRig.h"
#include "SettledTask.h"
#include "Wait.h"
#include "account/SessionService.h"
#include "platform/CachedKeychain.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/SecretServiceWatch.h"
#include "speech/ProviderError.h"
#include "speech/SpeechCredentialProvider.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString secrets = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

QDBusObjectPath defaultCollection() {
    QDBusInterface service(secrets, secretsPath, serviceInterface, QDBusConnection::sessionBus());
    const QDBusReply<QDBusObjectPath> path =
        service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return path.value();
}

bool collectionLocked() {
    QDBusInterface properties(secrets, defaultCollection().path(),
                              QStringLiteral("org.freedesktop.DBus.Properties"),
                              QDBusConnection::sessionBus());
    const QDBusReply<QDBusVariant> locked = properties.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    return locked.value().variant().toBool();
}

void lockCollection() {
    QDBusInterface service(secrets, secretsPath, serviceInterface, QDBusConnection::sessionBus());
    service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()}));
}

QString xdotool(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The keyring's unlock dialogs on the display.
QStringList unlockDialogs() {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("Unlock")})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Types the keyring's password into its dialog, as the user would.
void answerUnlockDialog() {
    ASSERT_TRUE(waitUntil([] { return !unlockDialogs().isEmpty(); }, 30)) << "no unlock dialog appeared";
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), unlockDialogs().first()});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
             qEnvironmentVariable("QUILLORA_TEST_KEYRING_PASSWORD")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

// Unlocks the default collection through the service's own prompt, as the user would.
void unlockThroughPrompt() {
    QDBusInterface service(secrets, secretsPath, serviceInterface, QDBusConnection::sessionBus());
    const QDBusMessage reply = service.call(QStringLiteral("Unlock"),
                                            QVariant::fromValue(QList<QDBusObjectPath>{defaultCollection()}));
    const QString prompt = reply.arguments().value(1).value<QDBusObjectPath>().path();
    QDBusInterface(secrets, prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                   QDBusConnection::sessionBus())
        .asyncCall(QStringLiteral("Prompt"), QString());
    answerUnlockDialog();
    EXPECT_TRUE(waitUntil([] { return !collectionLocked(); }, 30));
}

// Declared before the rig, which refers to it.
struct WithSecretService {
    SecretServiceKeychain keychain;
};

class LockedKeyringTest : protected WithSecretService, public ::testing::Test, protected SessionRig {
protected:
    LockedKeyringTest()
        : SessionRig(keychain) {}

    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("QUILLORA_TEST_KEYRING_PASSWORD"))
            << "run the tests through scripts/test";
        ASSERT_TRUE(server.listen());
        server.setFallback({200, QByteArrayLiteral("{}")});
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), server.url().toString());
        ASSERT_TRUE(store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("tok-locked")));
    }

    void TearDown() override {
        session.reset();
        // Unlock for the tests that follow.
        if (collectionLocked())
            unlockThroughPrompt();
        store.keychainDelete(KeychainStore::sessionTokenAccount);
    }

    void runCycle(double seconds) { SessionRig::runCycle(network, seconds); }

    QNetworkAccessManager network;
    HttpStandIn server;
    std::unique_ptr<SessionService> session;
};

} // namespace

TEST_F(LockedKeyringTest, SessionWaitsForTheUnlockAndCarriesOn) {
    session = makeSession(network, true);
    runCycle(0);
    ASSERT_EQ(server.requests().size(), 1);

    lockCollection();
    ASSERT_TRUE(collectionLocked());
    // Reads answer at once instead of asking; saving is refused rather than prompting.
    EXPECT_TRUE(store.lookup(KeychainStore::sessionTokenAccount).isUnavailable());
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), std::nullopt);

    runCycle(30);
    ASSERT_TRUE(waitUntil([] { return !unlockDialogs().isEmpty(); }, 30));
    // The dialog waits for the user while the application goes on: more cycles run, none asks again.
    runCycle(30);
    runCycle(30);
    EXPECT_EQ(unlockDialogs().size(), 1);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sessionChanges.isEmpty());
    EXPECT_EQ(session->errorMessage(), std::nullopt);

    answerUnlockDialog();
    ASSERT_TRUE(waitUntil([] { return !collectionLocked(); }, 30));
    runCycle(30);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-locked");
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), u"tok-locked");
    EXPECT_TRUE(sessionChanges.isEmpty());
    EXPECT_EQ(session->errorMessage(), std::nullopt);
}

TEST_F(LockedKeyringTest, SignInUnlocksTheKeyringToSaveWhileDictationSaysItIsLocked) {
    session = makeSession(network, false);
    lockCollection();
    ASSERT_TRUE(collectionLocked());

    SpeechCredentialProvider speech({clock, store, invalidator, config, suite, network});
    const auto credential = settle(speech.credential());
    ASSERT_TRUE(waitUntil([&] { return credential->done; }));
    ASSERT_TRUE(credential->errorAs<ProviderError>());
    EXPECT_EQ(credential->errorAs<ProviderError>()->description(),
              u"Your keyring is locked. Unlock it to start dictating."_qs);
    EXPECT_TRUE(server.requests().isEmpty());

    // The user signs in with an e-mail code: the keyring asks once, the token is saved after the answer.
    server.enqueue({200, QByteArrayLiteral(R"({"token":"tok-signed-in","email":"user@example.com"})")});
    const auto exchange =
        settle(session->verifyEmailCode(QStringLiteral("user@example.com"), QStringLiteral("123456")));
    ASSERT_TRUE(waitUntil([] { return !unlockDialogs().isEmpty(); }, 30));
    EXPECT_FALSE(exchange->done);
    EXPECT_TRUE(session->inFlight());
    EXPECT_EQ(unlockDialogs().size(), 1);
    answerUnlockDialog();
    ASSERT_TRUE(waitUntil([&] { return exchange->done; }, 30));
    EXPECT_EQ(exchange->value, std::optional(std::optional(u"user@example.com"_qs)));
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), u"tok-signed-in"_qs);
    EXPECT_EQ(session->errorMessage(), std::nullopt);
    EXPECT_FALSE(session->inFlight());
}

TEST_F(LockedKeyringTest, KeptAnswersFollowTheLockAndTheUnlock) {
    CachedKeychain cache(keychain);
    SecretServiceWatch watch([&cache] { cache.forget(); });
    ASSERT_TRUE(watch.isWatching());
    const auto token = [&cache] {
        return cache.lookup(KeychainStore::service, KeychainStore::sessionTokenAccount);
    };
    ASSERT_EQ(token().value, u"tok-locked");

    lockCollection();
    EXPECT_TRUE(waitUntil([&] { return token().isUnavailable(); }, 10));

    unlockThroughPrompt();
    EXPECT_TRUE(waitUntil([&] { return token().isFound(); }, 30));
}
