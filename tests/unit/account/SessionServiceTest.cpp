// SPDX-License-Identifier: MIT
// The session client over a scripted server on loopback, an in-memory keychain and virtual time.
#include "account/SessionService.h"
#include "FakeKeychain.h"
#include "HttpStandIn.h"
#include "SessionRig.h"
#include "SettledTask.h"
#include "Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using SettledEmail = std::shared_ptr<Settled<std::optional<QString>>>;

// Shown when the server rejects the token that is currently stored.
const QString expiredMessage =
    QStringLiteral("This device was signed out or its session expired. Please sign in again.");
// Shown when the stored token disappears from the keychain while the monitor watches.
const QString vanishedMessage = QStringLiteral("This device was signed out. Please sign in again.");
// What an exchange that ended without an e-mail returned.
const std::optional<std::optional<QString>> noEmail{std::in_place};
// The sentence for failures with no usable server text: bad 200 bodies, timeouts and refused
// connections.
const QString genericMessage = QStringLiteral("Something went wrong. Please try again.");

// Builds a success body by plain concatenation, so token and email must not need JSON escaping.
QByteArray authReply(const char *token, const char *email = "user@example.com") {
    return QByteArrayLiteral(R"({"token":")") + token + QByteArrayLiteral(R"(","email":")") + email + "\"}";
}

// Answers every request with a reply that is not HTTP while `notHttp` is set.
class Network final : public QNetworkAccessManager {
public:
    bool notHttp = false;

protected:
    // While notHttp is set, every request becomes a GET of a data: URL. The reply carries no HTTP
    // status, so the service receives an answer that is not HTTP.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        if (notHttp)
            return QNetworkAccessManager::createRequest(GetOperation, QNetworkRequest(QUrl(u"data:,x"_qs)),
                                                        nullptr);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

QJsonObject bodyOf(const HttpStandIn::Request &request) {
    // A body that is not a JSON object gives an empty object, which compares unequal to any
    // expected body.
    return QJsonDocument::fromJson(request.body).object();
}

// Declared before the rig, which refers to it.
struct WithFakeKeychain {
    // Listed as the first base so that its keychain is built before SessionRig is handed a
    // reference to it, because base classes are constructed in declaration order.
    FakeKeychain keychain;
};

class SessionServiceTest : protected WithFakeKeychain, public ::testing::Test, protected SessionRig {
protected:
    SessionServiceTest()
        : SessionRig(keychain) {}

    void SetUp() override {
        ASSERT_TRUE(server.listen());
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), server.url().toString());
    }

    std::unique_ptr<SessionService> makeService(bool monitoring = false) {
        auto made = makeSession(network, monitoring);
        // Consent is read through the fixture's flag on every check, so a test can withdraw it in
        // the middle of an exchange.
        made->setAuthAllowed([this] { return consent; });
        return made;
    }

    SettledEmail verify(SessionService &session) {
        return settle(session.verifyEmailCode(QStringLiteral("user@example.com"), QStringLiteral("123456")));
    }

    // Runs an exchange to its end and gives the returned e-mail.
    std::optional<QString> verifyToEnd(SessionService &session) {
        const SettledEmail settled = verify(session);
        EXPECT_TRUE(waitUntil([&] { return settled->done; }));
        // value is empty if the exchange never settled; value_or flattens that case to nullopt.
        return settled->value.value_or(std::nullopt);
    }

    void storeToken(const QString &token) { store.keychainSave(KeychainStore::sessionTokenAccount, token); }
    std::optional<QString> storedToken() {
        return keychain.read(KeychainStore::service, KeychainStore::sessionTokenAccount);
    }
    std::optional<QStringList> storedPending() { return store.lookupPendingLogouts(); }
    bool waitForRequests(qsizetype count) {
        // "At least" rather than "exactly", because monitor probes may add requests of their own.
        return waitUntil([&] { return server.requests().size() >= count; });
    }
    void runCycle(double seconds = 0) { SessionRig::runCycle(network, seconds); }

    Network network;
    HttpStandIn server;
    bool consent = true;
};

} // namespace

TEST_F(SessionServiceTest, EmailCodeRoadSendsTheWireFormatAndStoresTheToken) {
    const auto session = makeService();
    // Setting consent false here shows that asking for the code does not check consent.
    consent = false; // asking for the code needs no consent
    server.enqueue({200, QByteArrayLiteral("{}")});
    const auto requested = settle(session->requestEmailCode(QStringLiteral("user@example.com")));
    // The code request counts as in flight from the call until its reply.
    EXPECT_TRUE(session->inFlight());
    ASSERT_TRUE(waitUntil([&] { return requested->done; }));
    EXPECT_EQ(requested->value, true);
    EXPECT_FALSE(session->inFlight());
    const HttpStandIn::Request request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/email-request");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(bodyOf(request), (QJsonObject{{QStringLiteral("email"), QStringLiteral("user@example.com")}}));

    consent = true;
    server.enqueue({200, authReply("tok-1", "user@example.com")});
    EXPECT_EQ(verifyToEnd(*session), u"user@example.com"_qs);
    EXPECT_EQ(storedToken(), u"tok-1"_qs);
    EXPECT_EQ(session->observedSessionToken(), u"tok-1"_qs);
    // A successful exchange reports exactly one session change, true.
    EXPECT_EQ(sessionChanges, QList<bool>{true});
    EXPECT_FALSE(session->inFlight());
    EXPECT_EQ(session->errorMessage(), std::nullopt);

    const HttpStandIn::Request verifyRequest = server.requests().at(1);
    EXPECT_EQ(verifyRequest.path, "/api/email-verify");
    // The exchange sends no bearer token.
    EXPECT_TRUE(verifyRequest.header("Authorization").isEmpty());
    const QMap<QString, QString> device = identity.deviceInfo();
    // agreedToTerms is the string "true", not a JSON boolean. device carries the same values that
    // DeviceIdentity reports.
    EXPECT_EQ(bodyOf(verifyRequest),
              (QJsonObject{{QStringLiteral("email"), QStringLiteral("user@example.com")},
                           {QStringLiteral("code"), QStringLiteral("123456")},
                           {QStringLiteral("agreedToTerms"), QStringLiteral("true")},
                           {QStringLiteral("consentVersion"), QStringLiteral("2026-07-13")},
                           {QStringLiteral("device"), QJsonObject{{QStringLiteral("id"), device[u"id"_qs]},
                                                                  {QStringLiteral("platform"), u"macos"_qs},
                                                                  {QStringLiteral("name"), u"Mac"_qs}}}}));
}

TEST_F(SessionServiceTest, GoogleExchangeSendsCodeVerifierAndRedirect) {
    const auto session = makeService();
    server.enqueue({200, QByteArrayLiteral(R"({"token":"tok-g"})")});
    const auto settled =
        settle(session->signInWithGoogle(u"code-1"_qs, u"verifier-1"_qs, u"http://127.0.0.1:5/cb"_qs));
    ASSERT_TRUE(waitUntil([&] { return settled->done; }));
    // A reply without an e-mail signs in all the same.
    EXPECT_EQ(settled->value, noEmail);
    EXPECT_EQ(storedToken(), u"tok-g"_qs);
    const QJsonObject body = bodyOf(server.requests().at(0));
    EXPECT_EQ(server.requests().at(0).path, "/api/auth");
    EXPECT_EQ(body.value(u"provider"), u"google"_qs);
    EXPECT_EQ(body.value(u"code"), u"code-1"_qs);
    EXPECT_EQ(body.value(u"verifier"), u"verifier-1"_qs);
    EXPECT_EQ(body.value(u"redirectUri"), u"http://127.0.0.1:5/cb"_qs);
    EXPECT_EQ(body.value(u"agreedToTerms"), u"true"_qs);
    EXPECT_EQ(body.value(u"consentVersion"), u"2026-07-13"_qs);
    EXPECT_TRUE(body.value(u"device").isObject());
}

TEST_F(SessionServiceTest, ExchangeIsRefusedWithoutConsentOrWhileOneRuns) {
    const auto session = makeService();
    consent = false;
    // Refused synchronously: the result is settled at once and no network reply was created.
    const SettledEmail refused = verify(*session);
    EXPECT_TRUE(refused->done);
    EXPECT_FALSE(session->inFlight());
    EXPECT_TRUE(network.findChildren<QNetworkReply *>().isEmpty());

    consent = true;
    // The third field holds the reply until releaseHeld, keeping the first exchange in flight.
    server.enqueue({200, authReply("tok-1"), true});
    const SettledEmail first = verify(*session);
    // A second exchange while the first is held is refused at once with no e-mail, so only one
    // request ever reaches the server.
    const SettledEmail second = verify(*session);
    EXPECT_TRUE(second->done);
    EXPECT_EQ(second->value, noEmail);
    ASSERT_TRUE(waitForRequests(1));
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, u"user@example.com"_qs);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SessionServiceTest, StaleOrRefusedRepliesStoreNothing) {
    enum class Interruption { signOut, abandonedByPage, consentWithdrawn };
    // Each interruption happens after the request is out and before its held reply is released.
    for (const Interruption interruption :
         {Interruption::signOut, Interruption::abandonedByPage, Interruption::consentWithdrawn}) {
        SCOPED_TRACE(int(interruption));
        keychain.remove(KeychainStore::service, KeychainStore::sessionTokenAccount);
        consent = true;
        const auto session = makeService();
        server.enqueue({200, authReply("late-token"), true});
        const SettledEmail settled = verify(*session);
        // The server is shared across iterations, so the wait is for one more request than before.
        ASSERT_TRUE(waitForRequests(server.requests().size() + 1));
        switch (interruption) {
        case Interruption::signOut:
            session->signOut();
            break;
        case Interruption::abandonedByPage:
            // Plays a page that abandons the exchange: advancing the generation makes the reply
            // stale.
            session->advanceSessionGeneration();
            session->setInFlight(false);
            break;
        case Interruption::consentWithdrawn:
            consent = false;
            break;
        }
        // The message set after the interruption must survive the late reply, which shows the
        // reply is dropped entirely.
        session->setErrorMessage(u"left alone"_qs);
        server.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return settled->done; }));
        EXPECT_EQ(settled->value, noEmail);
        EXPECT_EQ(storedToken(), std::nullopt);
        EXPECT_FALSE(session->inFlight());
        EXPECT_EQ(session->errorMessage(), u"left alone"_qs);
        // Runs the timers this iteration's service queued before the next service is made.
        clock.runPending();
    }
}

TEST_F(SessionServiceTest, FailedRepliesGiveTheirSentence) {
    // 2 << 20 is 2,097,152 letters, all allowed characters, so this body can fail only on its
    // size.
    const QByteArray hugeToken = QByteArrayLiteral(R"({"token":")") + QByteArray(2 << 20, 'a') + "\"}";
    // When the status is not 200, the 403 body with a string error and message shows that message.
    // A numeric error, a missing message, HTML or an oversized body give "could not be verified"
    // with the status. A 200 body needs an object with a non-empty token free of control and
    // non-ASCII characters, and any email must be a string; otherwise the generic sentence is
    // shown.
    const struct {
        int status;
        QByteArray body;
        QString message;
    } cases[] = {
        {403, R"({"error":"account_disabled","message":"This account is disabled."})",
         u"This account is disabled."_qs},
        {502, "<html><body>Bad gateway</body></html>", u"Sign-in could not be verified (502)."_qs},
        {400, R"({"error":"bad_request"})", u"Sign-in could not be verified (400)."_qs},
        {401, R"({"error":1,"message":"x"})", u"Sign-in could not be verified (401)."_qs},
        {500, QByteArray(3 << 20, '{'), u"Sign-in could not be verified (500)."_qs},
        {200, "not json", genericMessage},
        {200, R"(["tok"])", genericMessage},
        {200, R"({"email":"user@example.com"})", genericMessage},
        {200, R"({"token":42})", genericMessage},
        {200, R"({"token":""})", genericMessage},
        {200, R"({"token":"line\nbreak"})", genericMessage},
        {200, R"({"token":"tab\tinside"})", genericMessage},
        {200, R"({"token":"t\u0000"})", genericMessage},
        {200, R"({"token":"ünïcode"})", genericMessage},
        {200, R"({"token":"ok","email":7})", genericMessage},
        {200, hugeToken, genericMessage},
    };
    const auto session = makeService();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.left(60).toStdString());
        server.enqueue({c.status, c.body});
        EXPECT_EQ(verifyToEnd(*session), std::nullopt);
        EXPECT_EQ(session->errorMessage(), c.message);
        EXPECT_FALSE(session->inFlight());
        EXPECT_EQ(storedToken(), std::nullopt);
    }
    // No failed exchange reports a session change.
    EXPECT_TRUE(sessionChanges.isEmpty());

    // The code request shows the same sentences and is true only for 200.
    server.enqueue({429, R"({"error":"rate_limited","message":"Too many codes."})"});
    const auto requested = settle(session->requestEmailCode(u"user@example.com"_qs));
    ASSERT_TRUE(waitUntil([&] { return requested->done; }));
    // Any status other than 200 makes the code request false, here 429 with the server's own
    // sentence.
    EXPECT_EQ(requested->value, false);
    EXPECT_EQ(session->errorMessage(), u"Too many codes."_qs);
}

TEST_F(SessionServiceTest, RequestsWithoutAnHttpReplyFail) {
    const auto session = makeService();
    // The server never answers: the 60-second timeout on the platform clock ends the wait.
    server.enqueue({200, authReply("never"), true});
    const SettledEmail silent = verify(*session);
    ASSERT_TRUE(waitForRequests(1));
    // 59 virtual seconds leave the request waiting; the 60th second fires the timeout.
    clock.advance(59);
    EXPECT_FALSE(silent->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return silent->done; }));
    EXPECT_EQ(session->errorMessage(), genericMessage);

    network.notHttp = true;
    // A reply with no HTTP status gives "Bad response." instead of the generic sentence.
    EXPECT_EQ(verifyToEnd(*session), std::nullopt);
    EXPECT_EQ(session->errorMessage(), u"Bad response."_qs);
    network.notHttp = false;

    // Nobody listens.
    suite.setString(QStringLiteral("quilloraBackendBaseURL"), QStringLiteral("http://127.0.0.1:1"));
    // The base URL is read from the suite for each request, so the next call goes to loopback port
    // 1, where nothing listens.
    const auto requested = settle(session->requestEmailCode(u"user@example.com"_qs));
    ASSERT_TRUE(waitUntil([&] { return requested->done; }));
    EXPECT_EQ(requested->value, false);
    EXPECT_EQ(session->errorMessage(), genericMessage);
    EXPECT_FALSE(session->inFlight());
}

TEST_F(SessionServiceTest, TokenThatDoesNotReadBackIsReported) {
    const auto session = makeService();
    // The server accepts, but the keychain refuses the token, so the exchange fails after the
    // fact.
    keychain.setRefusesAdds(true);
    server.enqueue({200, authReply("tok-1")});
    EXPECT_EQ(verifyToEnd(*session), std::nullopt);
    EXPECT_EQ(session->errorMessage(), u"Quillora couldn't save your sign-in session. Please try again."_qs);
    // One false change is reported even though no true came before it.
    EXPECT_EQ(sessionChanges, QList<bool>{false});
    EXPECT_FALSE(session->inFlight());
}

// The user is signing in: a keychain that is locked at that moment is asked to unlock, once for each
// attempt, and the token is saved after the unlock. While the monitor's own question is still open, a
// sign-in waits for that answer instead of asking again.
TEST_F(SessionServiceTest, SignInAsksALockedKeychainToUnlockOncePerAttempt) {
    const auto session = makeService();
    keychain.setLocked(true);
    for (const bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked);
        // Counted before each attempt so that each attempt can be shown to ask exactly once.
        const int asked = keychain.unlockRequests();
        server.enqueue({200, authReply("tok-1")});
        const SettledEmail settled = verify(*session);
        // The exchange waits on the unlock question; until it is answered the session stays in
        // flight and the result stays open.
        ASSERT_TRUE(waitUntil([&] { return keychain.unlockWaiting(); }));
        EXPECT_TRUE(session->inFlight());
        EXPECT_FALSE(settled->done);
        keychain.answerUnlock(unlocked);
        ASSERT_TRUE(waitUntil([&] { return settled->done; }));
        EXPECT_EQ(keychain.unlockRequests(), asked + 1);
        EXPECT_FALSE(session->inFlight());
        EXPECT_EQ(settled->value.value_or(std::nullopt),
                  unlocked ? std::optional(u"user@example.com"_qs) : std::nullopt);
        EXPECT_EQ(storedToken(), unlocked ? std::optional(u"tok-1"_qs) : std::nullopt);
        EXPECT_EQ(session->errorMessage(),
                  unlocked
                      ? std::nullopt
                      : std::optional(u"Quillora couldn't save your sign-in session. Please try again."_qs));
    }

    keychain.setLocked(true);
    const auto monitored = makeService(true);
    // The monitoring service's first cycle asks the keychain to unlock.
    clock.runPending();
    ASSERT_TRUE(waitUntil([&] { return keychain.unlockWaiting(); }));
    const int asked = keychain.unlockRequests();
    server.enqueue({200, authReply("tok-2")});
    const SettledEmail settled = verify(*monitored);
    // Two exchanges from the loop above plus this one; the locked monitor sends no probe.
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(networkIdle(network));
    keychain.answerUnlock(true);
    ASSERT_TRUE(waitUntil([&] { return settled->done; }));
    // No new unlock request: the sign-in waited for the monitor's open question instead of asking
    // again.
    EXPECT_EQ(keychain.unlockRequests(), asked);
    EXPECT_EQ(storedToken(), u"tok-2"_qs);
}

TEST_F(SessionServiceTest, MonitorProbesAtOnceThenEveryThirtySeconds) {
    storeToken(u"tok-1"_qs);
    server.setFallback({200, QByteArrayLiteral("{}")});
    const auto session = makeService(true);
    // With zero seconds, runCycle runs only the probe that goes out at once.
    runCycle();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().at(0).method, "GET");
    EXPECT_EQ(server.requests().at(0).path, "/api/session");
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok-1");

    // 29.9 seconds is still short of the 30-second interval, and the extra 0.1 reaches it.
    runCycle(29.9);
    EXPECT_EQ(server.requests().size(), 1);
    runCycle(0.1);
    EXPECT_EQ(server.requests().size(), 2);

    // Signed out, only the pending logouts go out, every 30 seconds.
    keychain.remove(KeychainStore::service, KeychainStore::sessionTokenAccount);
    store.savePendingLogouts({u"old"_qs});
    // A 503 on each DELETE keeps the token pending, so every cycle retries it.
    server.setFallback({503, {}});
    runCycle(30);
    runCycle(30);
    // Requests three and four are both DELETEs; no GET goes out without a token.
    ASSERT_EQ(server.requests().size(), 4);
    for (const HttpStandIn::Request &request : server.requests().mid(2)) {
        EXPECT_EQ(request.method, "DELETE");
        EXPECT_EQ(request.header("Authorization"), "Bearer old");
    }
    // A token removed from the keychain behind the service's back is reported as vanished.
    EXPECT_EQ(session->errorMessage(), vanishedMessage);
    EXPECT_EQ(storedPending(), QStringList{u"old"_qs});
}

TEST_F(SessionServiceTest, RejectionOfTheCurrentTokenSignsOutButNotOfAnOlderOne) {
    storeToken(u"tok-1"_qs);
    const auto session = makeService(true);
    // A held 401 for the first probe, which carries tok-1.
    server.enqueue({401, R"({"error":"unauthorized","message":"Please sign in."})", true});
    clock.runPending();
    ASSERT_TRUE(waitForRequests(1));
    storeToken(u"tok-2"_qs); // a new sign-in while the probe of the old token is out
    server.releaseHeld();
    networkIdle(network);
    // The 401 answered tok-1, not the stored tok-2, so nothing is signed out and no message
    // appears.
    EXPECT_EQ(storedToken(), u"tok-2"_qs);
    EXPECT_EQ(session->errorMessage(), std::nullopt);
    EXPECT_TRUE(sessionChanges.isEmpty());

    server.enqueue({401, {}});
    runCycle(30);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-2");
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_EQ(session->errorMessage(), expiredMessage);
    EXPECT_EQ(sessionChanges, QList<bool>{false});
    EXPECT_EQ(session->observedSessionToken(), std::nullopt);
    // Local sign-out queues nothing for the server.
    EXPECT_EQ(storedPending(), QStringList());
}

TEST_F(SessionServiceTest, SignOutQueuesTheTokenAndEachLeavesOnlyWhenTheServerLetsGo) {
    storeToken(u"B"_qs);
    store.savePendingLogouts({u"A"_qs});
    const auto session = makeService();
    // Replies are served in order: whichever DELETE arrives first gets 500 and stays pending, and
    // the other gets 200 and leaves.
    server.enqueue({500, {}});
    server.enqueue({200, {}});
    session->setErrorMessage(u"kept"_qs);
    // signOut removes the token at once and queues it beside A, and the message set before it
    // stays.
    session->signOut();
    EXPECT_EQ(storedToken(), std::nullopt);
    EXPECT_EQ(sessionChanges, QList<bool>{false});
    EXPECT_EQ(session->errorMessage(), u"kept"_qs);
    QStringList pending = storedPending().value();
    pending.sort();
    EXPECT_EQ(pending, (QStringList{u"A"_qs, u"B"_qs}));

    clock.runPending();
    ASSERT_TRUE(waitUntil([&] { return !session->flushingLogouts(); }));
    ASSERT_EQ(server.requests().size(), 2);
    QStringList sent{QString::fromUtf8(server.requests().at(0).header("Authorization")),
                     QString::fromUtf8(server.requests().at(1).header("Authorization"))};
    sent.sort();
    EXPECT_EQ(sent, (QStringList{u"Bearer A"_qs, u"Bearer B"_qs}));
    // mid(7) strips "Bearer " to leave the token that received the 500.
    const QString failed = QString::fromUtf8(server.requests().at(0).header("Authorization")).mid(7);
    EXPECT_EQ(storedPending(), QStringList{failed});
}

TEST_F(SessionServiceTest, SignOutDuringTheMonitorsFlushWaitsForTheNextCycle) {
    store.savePendingLogouts({u"A"_qs});
    const auto session = makeService(true);
    // A held 200 keeps the monitor's flush of A open.
    server.enqueue({200, {}, true});
    clock.runPending();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_TRUE(session->flushingLogouts());

    storeToken(u"B"_qs);
    // Sign-out during the open flush queues B but starts no second flush, so B waits for the next
    // cycle.
    session->signOut();
    clock.runPending();
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !session->flushingLogouts(); }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(storedPending(), QStringList{u"B"_qs});

    // A 401 on a DELETE also takes the token off the pending list.
    server.enqueue({401, {}});
    runCycle(30);
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer B");
    EXPECT_EQ(storedPending(), QStringList());
}

TEST_F(SessionServiceTest, InvalidationSignsOutOnlyWhenTheTokenIsGone) {
    storeToken(u"tok-1"_qs);
    const auto session = makeService();
    // The invalidator deletes tok-1 now. The notification is handled only on runPending, and by
    // then tok-2 is stored, so there is no sign-out.
    invalidator.invalidateDeviceSession(u"tok-1"_qs);
    storeToken(u"tok-2"_qs); // signed in again before the notification is handled
    clock.runPending();
    EXPECT_EQ(storedToken(), u"tok-2"_qs);
    EXPECT_TRUE(sessionChanges.isEmpty());

    invalidator.invalidateDeviceSession(u"tok-2"_qs);
    clock.runPending();
    EXPECT_EQ(session->errorMessage(),
              u"This device was signed out. You may have signed in on another device of "
              "the same platform. Please sign in again."_qs);
    EXPECT_EQ(sessionChanges, QList<bool>{false});
}

TEST_F(SessionServiceTest, SignOutWhileTheKeychainIsUnreachableFinishesWhenItReturns) {
    for (const bool serverAnswersMeanwhile : {false, true}) {
        SCOPED_TRACE(serverAnswersMeanwhile);
        storeToken(u"tok-1"_qs);
        sessionChanges.clear();
        const auto session = makeService(true);
        server.setFallback({200, {}});
        runCycle();

        keychain.setUnreachable(true);
        server.setFallback({serverAnswersMeanwhile ? 200 : 503, {}});
        // With the keychain unreachable, signOut still ends the session in memory at once.
        session->signOut();
        EXPECT_EQ(sessionChanges, QList<bool>{false});
        EXPECT_EQ(session->observedSessionToken(), std::nullopt);
        runCycle(); // the flush that sign-out starts: the token goes out from memory
        EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok-1");

        keychain.setUnreachable(false);
        server.setFallback({503, {}});
        // Once the keychain is reachable again, this cycle deletes the kept token and does not
        // take its absence for a vanished session.
        runCycle(30);
        // Deleted now, and not taken for a vanished session.
        EXPECT_EQ(storedToken(), std::nullopt);
        EXPECT_EQ(session->errorMessage(), std::nullopt);
        // The token stays pending only if the flush made while the keychain was unreachable failed
        // with 503.
        EXPECT_EQ(storedPending(), serverAnswersMeanwhile ? QStringList() : QStringList{u"tok-1"_qs});

        server.setFallback({200, {}});
        runCycle(30);
        EXPECT_EQ(storedPending(), QStringList());
    }
}

TEST_F(SessionServiceTest, LockedOrUnreachableKeychainIsNeverTakenForNoToken) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        storeToken(u"tok-1"_qs);
        sessionChanges.clear();
        server.setFallback({200, {}});
        const auto session = makeService(true);
        runCycle();
        const qsizetype probes = server.requests().size();

        // Either failure hides the token, and neither may be read as "no token".
        locked ? keychain.setLocked(true) : keychain.setUnreachable(true);
        for (int cycle = 0; cycle < 3; ++cycle)
            runCycle(30);
        // No probe without the token, no sign-out, no message; the main thread went on meanwhile.
        EXPECT_EQ(server.requests().size(), probes);
        EXPECT_TRUE(sessionChanges.isEmpty());
        EXPECT_EQ(session->errorMessage(), std::nullopt);
        // The last token seen is still remembered while the keychain cannot be read.
        EXPECT_EQ(session->observedSessionToken(), u"tok-1"_qs);
        if (locked) {
            // Asked once, from another thread, which still waits for the user.
            ASSERT_TRUE(waitUntil([&] { return keychain.unlockWaiting(); }));
            EXPECT_EQ(keychain.unlockRequests(), 1);
            keychain.answerUnlock(true);
            ASSERT_TRUE(waitUntil([&] { return !keychain.unlockWaiting(); }));
        } else {
            keychain.setUnreachable(false);
        }
        runCycle(30);
        // Exactly one probe follows recovery, with the same token still stored.
        EXPECT_EQ(server.requests().size(), probes + 1);
        EXPECT_EQ(storedToken(), u"tok-1"_qs);
    }
}

TEST_F(SessionServiceTest, TokenBehindALockedKeychainAtLaunchIsPickedUpLater) {
    storeToken(u"tok-1"_qs);
    keychain.setLocked(true);
    auto session = makeService(true);
    // Locked at launch, so no token has been observed yet.
    EXPECT_EQ(session->observedSessionToken(), std::nullopt);
    runCycle();
    ASSERT_TRUE(waitUntil([&] { return keychain.unlockWaiting(); }));
    keychain.answerUnlock(true);
    ASSERT_TRUE(waitUntil([&] { return !keychain.unlockWaiting(); }));
    server.setFallback({200, {}});
    runCycle(30);
    EXPECT_EQ(session->observedSessionToken(), u"tok-1"_qs);
    // A token picked up after unlocking counts as a sign-in and is reported as true.
    EXPECT_EQ(sessionChanges, QList<bool>{true});

    // The token vanishing from then on is noticed.
    keychain.remove(KeychainStore::service, KeychainStore::sessionTokenAccount);
    runCycle(30);
    EXPECT_EQ(session->errorMessage(), vanishedMessage);
}

TEST_F(SessionServiceTest, EndingWhileRequestsAndAnUnlockWaitIsClean) {
    storeToken(u"tok-1"_qs);
    keychain.setLocked(true);
    auto session = makeService(true);
    clock.runPending();
    ASSERT_TRUE(waitUntil([&] { return keychain.unlockWaiting(); }));
    // The keychain is readable again, but the unlock question stays open.
    keychain.setLocked(false); // unlocked elsewhere; the question is still open

    server.enqueue({200, authReply("tok-2"), true});
    const SettledEmail exchange = verify(*session);
    ASSERT_TRUE(waitForRequests(1));
    server.enqueue({200, {}, true});
    // 30 seconds brings the monitor's next cycle, which probes with the now-readable tok-1.
    clock.advance(30);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(server.requests().at(1).method, "GET");

    // Destroying the service settles the held exchange at once with no e-mail and withdraws the
    // open unlock question.
    session.reset();
    EXPECT_TRUE(exchange->done);
    EXPECT_EQ(exchange->value, noEmail);
    EXPECT_FALSE(keychain.unlockWaiting());
    server.releaseHeld();
    // After the held replies are released, 120 more seconds bring no new requests, and tok-2 is
    // never stored.
    clock.advance(120);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(storedToken(), u"tok-1"_qs);
}
