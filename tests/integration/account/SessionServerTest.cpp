// SPDX-License-Identifier: MIT
// The session client against the product server and the GNOME keyring of the test session
// (scripts/services); the monitor's 30-second cadence runs in virtual time.
#include "SessionRig.h"
#include "SettledTask.h"
#include "TestServerAccounts.h"
#include "Wait.h"
#include "account/SessionService.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

const QString expiredMessage =
    QStringLiteral("This device was signed out or its session expired. Please sign in again.");

// Declared before the rig, which refers to it.
struct WithSecretService {
    SecretServiceKeychain keychain;
};

// Bases are constructed in the order they are listed, so the keychain in WithSecretService exists
// before SessionRig(keychain) runs; moving that base after SessionRig would hand the rig a
// reference to an object not yet built.
class SessionServerTest : protected WithSecretService, public ::testing::Test, protected SessionRig {
protected:
    SessionServerTest()
        : SessionRig(keychain) {}

    // Points the suite setting at the test server and deletes both keychain items, so each test
    // starts with no stored token and no pending logouts; a fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        serverURL = TestServerAccounts::serverURL().toString();
        ASSERT_FALSE(serverURL.isEmpty())
            << "QUILLORA_TEST_SERVER_URL is not set: run the tests through scripts/test";
        useServer(serverURL);
        clearItems();
    }
    // Resetting the session first means no live SessionService remains while the keychain items
    // are deleted for the next test.
    void TearDown() override {
        session.reset();
        clearItems();
    }

    // The two accounts the session client keeps: the token of the current session and the list of
    // tokens still to be logged out.
    void clearItems() {
        store.keychainDelete(KeychainStore::sessionTokenAccount);
        store.keychainDelete(KeychainStore::pendingLogoutsAccount);
    }
    // The session reads the backend address from this suite setting, and the sign-out test relies
    // on a change here taking effect while the session is running.
    void useServer(const QString &url) { suite.setString(QStringLiteral("quilloraBackendBaseURL"), url); }

    // Builds a fresh SessionService over the rig's collaborators and this fixture's network
    // manager, records every value passed to the session-change callback, and runs one cycle so
    // any start-up request has finished before the test goes on.
    void start() {
        session = std::make_unique<SessionService>(
            SessionService::Environment{clock, store, invalidator, config, identity, network}, true);
        session->setOnSessionChange([this](bool signedIn) { sessionChanges.append(signedIn); });
        runCycle();
    }

    // Runs whatever is due after `seconds` and waits for the requests it makes.
    void runCycle(double seconds = 0) {
        clock.advance(seconds);
        // Replies are children of the QNetworkAccessManager that created them, so waiting until
        // none is running covers every request made through `network` in this cycle.
        waitUntil([this] {
            const auto replies = network.findChildren<QNetworkReply *>();
            return std::none_of(replies.cbegin(), replies.cend(),
                                [](QNetworkReply *r) { return r->isRunning(); });
        });
    }

    // Drives a coroutine to completion through settle, waiting up to 30 seconds; when it settled
    // without a value, a default T is returned (false for bool, an empty string for QString), so
    // the caller's expectation fails instead of reading an empty optional.
    template <typename T> T finish(QCoro::Task<T> task) {
        const auto settled = settle(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return settled->done; }, 30));
        return settled->value.value_or(T{});
    }

    // The e-mail code road through the session client; gives the stored token.
    QString signIn(const QString &email) {
        EXPECT_TRUE(finish(session->requestEmailCode(email)));
        // The code the server mailed is fetched through the test helper; the check requires
        // exactly six characters.
        const QString code = TestServerAccounts::mailedCode(email);
        EXPECT_EQ(code.size(), 6);
        EXPECT_EQ(finish(session->verifyEmailCode(email, code)), email);
        // An empty string comes back when no token was stored, which each caller asserts against.
        return store.keychainRead(KeychainStore::sessionTokenAccount).value_or(QString());
    }

    static QString newAddress() {
        // A random 128-bit id in the local part gives each call an account of its own on the
        // shared server, keeping tests and earlier runs apart.
        return QStringLiteral("session-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
    }

    // A request made from outside the application, with the token of our session.
    int requestWithToken(const QByteArray &method, const QString &token) {
        // Goes straight to /api/session with a bearer header, bypassing SessionService; the
        // unique_ptr deletes the reply on return so it does not linger among the manager's
        // children that runCycle inspects.
        QNetworkRequest request(QUrl(serverURL + QStringLiteral("/api/session")));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30));
        // The HTTP status code, or 0 when no status arrived, since toInt of an invalid QVariant
        // gives 0.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QString serverURL;
    QNetworkAccessManager network;
    // Declared after `network`, so it is destroyed first and never outlives the manager its
    // requests go through.
    std::unique_ptr<SessionService> session;
};

} // namespace

TEST_F(SessionServerTest, EmailCodeSignInIsKeptByTheProbe) {
    start();
    const QString token = signIn(newAddress());
    ASSERT_FALSE(token.isEmpty());
    // Exactly one change, to signed in: the start-up cycle with nothing stored reported no change
    // of its own.
    EXPECT_EQ(sessionChanges, QList<bool>{true});
    EXPECT_EQ(session->errorMessage(), std::nullopt);

    // Two 30-second steps of the virtual clock let the monitor probe twice; a valid token must
    // survive both, and the server must still accept it afterwards.
    runCycle(30);
    runCycle(30);
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), token);
    EXPECT_EQ(session->errorMessage(), std::nullopt);
    EXPECT_EQ(requestWithToken("GET", token), 200);
}

TEST_F(SessionServerTest, SessionEndedOnTheServerIsNoticedAtTheNextProbe) {
    enum class Ending { loggedOutFromOutside, signedInAgainOnThisPlatform };
    for (const Ending ending : {Ending::loggedOutFromOutside, Ending::signedInAgainOnThisPlatform}) {
        // Both endings share one test body, so each failure is labelled with the ending that was
        // running.
        SCOPED_TRACE(int(ending));
        // Only the last change is checked, so the list is cleared before each round starts a new
        // session and account.
        sessionChanges.clear();
        start();
        const QString email = newAddress();
        const QString token = signIn(email);
        ASSERT_FALSE(token.isEmpty());
        if (ending == Ending::loggedOutFromOutside) {
            // Ends the session on the server with the same token, as another client holding it
            // could.
            ASSERT_EQ(requestWithToken("DELETE", token), 200);
        } else {
            // Another device of the same platform: the server keeps one session per platform.
            ASSERT_FALSE(
                TestServerAccounts::signInAddress(network, email, QStringLiteral("macos")).isEmpty());
        }
        // One monitor interval later the probe must have found the session gone: the token is
        // deleted, the expiry message is shown and a signed-out change is sent.
        runCycle(30);
        EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), std::nullopt);
        EXPECT_EQ(session->errorMessage(), expiredMessage);
        EXPECT_EQ(sessionChanges.last(), false);
        session.reset();
    }
}

TEST_F(SessionServerTest, SignOutWhileTheServerIsDownLogsOutWhenItIsBack) {
    start();
    const QString token = signIn(newAddress());
    ASSERT_FALSE(token.isEmpty());

    // Nothing listens on port 1: the server is out of reach.
    useServer(QStringLiteral("http://127.0.0.1:1"));
    // Signing out while the server is unreachable must remove the token at once but keep it queued
    // among the pending logouts.
    session->signOut();
    runCycle();
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), std::nullopt);
    EXPECT_EQ(store.loadPendingLogouts(), QStringList{token});
    // A further cycle that still cannot reach the server leaves the queue unchanged instead of
    // dropping the token.
    runCycle(30);
    EXPECT_EQ(store.loadPendingLogouts(), QStringList{token});

    // Once the real server is reachable again, the next cycle sends the queued logout: the item is
    // removed and the server answers 401 for that token.
    useServer(serverURL);
    runCycle(30);
    EXPECT_EQ(store.keychainRead(KeychainStore::pendingLogoutsAccount), std::nullopt);
    EXPECT_EQ(requestWithToken("GET", token), 401);
    EXPECT_EQ(session->errorMessage(), std::nullopt);
}

TEST_F(SessionServerTest, RejectionOfAnOlderTokenChangesNothing) {
    start();
    const QString email = newAddress();
    const QString older = signIn(email);
    // Signing in again replaces the session; the older token is given up to be logged out.
    const QString current = signIn(email);
    ASSERT_NE(older, current);
    // Queues the replaced token by hand, as if an earlier sign-in had left it to be logged out.
    store.savePendingLogouts({older});

    // Handling the queued older token must empty the queue while the current token, the error
    // message and the two signed-in changes stay as they were.
    runCycle(30);
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), current);
    EXPECT_EQ(store.keychainRead(KeychainStore::pendingLogoutsAccount), std::nullopt);
    EXPECT_EQ(session->errorMessage(), std::nullopt);
    // One true per sign-in and no false, so nothing signalled a sign-out.
    EXPECT_EQ(sessionChanges, (QList<bool>{true, true}));
}
