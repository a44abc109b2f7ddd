// SPDX-License-Identifier: MIT
#include "speech/SpeechCredentialProvider.h"
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "SettledTask.h"
#include "Wait.h"
#include "speech/ProviderError.h"
#include "speech/TransportError.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

namespace {

// Counts requests as they are made, so that "nothing was sent" needs no waiting.
class CountingNetwork final : public QNetworkAccessManager {
public:
    // Counts finished replies, so allFinished means every request made so far has ended.
    CountingNetwork() {
        connect(this, &QNetworkAccessManager::finished, this, [this] { ++finished; });
    }

    bool allFinished() const { return finished == created; }

    int created = 0;
    int finished = 0;

protected:
    // Counts each request synchronously as it is created, so a count of zero needs no waiting.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        ++created;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

using SettledCredential = std::shared_ptr<Settled<SpeechCredential>>;

QString errorText(const SettledCredential &settled) {
    if (const auto e = settled->errorAs<ProviderError>())
        return e->description();
    if (const auto e = settled->errorAs<TransportError>())
        return e->description();
    return {};
}

// Concatenates {"provider":"…","token":"…","expiresInSeconds":…} with no escaping. The expiry is
// pasted raw, so cases can pass "60.5" or a quoted "\"60\"". For example ("soniox","sx-1","60")
// gives {"provider":"soniox","token":"sx-1","expiresInSeconds":60}.
QByteArray tokenReply(const char *provider, const char *token, const char *expires) {
    return QByteArrayLiteral(R"({"provider":")") + provider + QByteArrayLiteral(R"(","token":")") + token +
           QByteArrayLiteral(R"(","expiresInSeconds":)") + expires + '}';
}

// What a 200 reply naming soniox and token "sx-1" with a usable lifetime is expected to produce.
const SpeechCredential sonioxCredential{Provider::soniox, QStringLiteral("sx-1"), true};

class SpeechCredentialProviderTest : public ::testing::Test, protected CredentialRig {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.listen());
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), standIn.url().toString());
        store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-1"));
    }

    std::unique_ptr<SpeechCredentialProvider> makeProvider() { return CredentialRig::makeProvider(network); }

    SettledCredential fetch(SpeechCredentialProvider &from) {
        auto settled = settle(from.credential());
        EXPECT_TRUE(waitUntil([&] { return settled->done; }));
        return settled;
    }

    // Caches a credential that expires `lifetime` seconds from now.
    void cacheCredential(SpeechCredentialProvider &into, int lifetime) {
        standIn.enqueue({200, tokenReply("soniox", "sx-1", QByteArray::number(lifetime).constData())});
        // An ASSERT in a void helper leaves only the helper; the calling test carries on.
        ASSERT_EQ(fetch(into)->value, sonioxCredential);
    }

    // Declared before provider, so network exists when provider's initializer builds over it.
    CountingNetwork network;
    HttpStandIn standIn;
    std::unique_ptr<SpeechCredentialProvider> provider = makeProvider();
};

} // namespace

// A lifetime of 6 seconds is accepted but 5 is not. An unknown provider, an empty token, a
// fractional, quoted or missing expiry, or an empty body all give the generic sentence. A server
// message is shown only when the body has both "error" and "message"; otherwise the sentence
// carries the status. A 401 signs out.
TEST_F(SpeechCredentialProviderTest, RepliesByStatus) {
    const struct Case {
        int status;
        QByteArray body;
        std::optional<SpeechCredential> credential;
        const char *error;
    } cases[] = {
        {200, tokenReply("soniox", "sx-1", "60"), sonioxCredential, ""},
        {200, tokenReply("deepgram", "dg", "6"),
         SpeechCredential{Provider::deepgram, QStringLiteral("dg"), true}, ""},
        {200, tokenReply("deepgram", "dg", "5"), std::nullopt, "Couldn't start dictation. Please try again."},
        {200, tokenReply("azure", "az", "60"), std::nullopt, "Couldn't start dictation. Please try again."},
        {200, tokenReply("soniox", "", "60"), std::nullopt, "Couldn't start dictation. Please try again."},
        {200, tokenReply("soniox", "sx", "60.5"), std::nullopt,
         "Couldn't start dictation. Please try again."},
        {200, tokenReply("soniox", "sx", "\"60\""), std::nullopt,
         "Couldn't start dictation. Please try again."},
        {200, R"({"provider":"soniox","token":"sx"})", std::nullopt,
         "Couldn't start dictation. Please try again."},
        {200, "", std::nullopt, "Couldn't start dictation. Please try again."},
        {500, R"({"error":"busy","message":"Service busy"})", std::nullopt, "Service busy"},
        {429, R"({"error":"rate_limited","message":"Slow down."})", std::nullopt, "Slow down."},
        {500, "", std::nullopt, "Couldn't start dictation (500)."},
        {503, R"({"message":"Service busy"})", std::nullopt, "Couldn't start dictation (503)."},
        {401, R"({"error":"unauthorized","message":"Expired"})", std::nullopt,
         "Sign in to Quillora to start dictating."},
    };
    for (const Case &c : cases) {
        // The token is restored because the 401 case deletes it. A fresh provider keeps one case's
        // cache from answering the next.
        store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-1"));
        // A new spy for each case, so its count covers this case only.
        QSignalSpy invalidated(&invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated);
        const auto fresh = makeProvider();
        standIn.enqueue({c.status, c.body});

        const auto settled = fetch(*fresh);
        EXPECT_EQ(settled->value, c.credential) << c.status << ' ' << c.body.constData();
        EXPECT_EQ(errorText(settled), QString::fromUtf8(c.error)) << c.status << ' ' << c.body.constData();
        // Only a credential that was handed out is cached.
        EXPECT_EQ(fresh->cachedCredential(), c.credential) << c.status << ' ' << c.body.constData();
        // Only the 401 invalidates the session and removes the token.
        EXPECT_EQ(invalidated.size(), c.status == 401 ? 1 : 0);
        EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount).has_value(), c.status != 401);
    }

    // Each case sent exactly one request; the first one stands for all of them in the checks on
    // method, path and headers.
    ASSERT_EQ(standIn.requests().size(), qsizetype(std::size(cases)));
    const HttpStandIn::Request &request = standIn.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/stt-token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer session-1");
}

TEST_F(SpeechCredentialProviderTest, RejectionOfAnOlderTokenLeavesTheNewSessionAlone) {
    // An empty-bodied 401 is held so a new session can be stored before it arrives.
    standIn.enqueue({401, {}, true});
    const auto settled = settle(provider->credential());
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-2"));
    standIn.releaseHeld();

    ASSERT_TRUE(waitUntil([&] { return settled->done; }));
    EXPECT_EQ(errorText(settled), u"Sign in to Quillora to start dictating.");
    // The rejection was for "session-1", so the newer "session-2" is kept.
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), u"session-2"_qs);
}

TEST_F(SpeechCredentialProviderTest, WithoutSessionTokenNothingIsSent) {
    store.keychainDelete(KeychainStore::sessionTokenAccount);
    const auto settled = fetch(*provider);
    EXPECT_EQ(errorText(settled), u"Sign in to Quillora to start dictating.");

    // prewarm without a token sends nothing either, even after the clock's pending work has run.
    provider->prewarm();
    clock.runPending();
    EXPECT_EQ(network.created, 0);
}

// An absent or empty "transcriptionProvider" sends "{}". Any other value is sent as "provider",
// with its quotes escaped: Whisper "v3" becomes "Whisper \"v3\"".
TEST_F(SpeechCredentialProviderTest, BodyNamesTheStoredProvider) {
    const struct {
        std::optional<QString> stored;
        QByteArray body;
    } cases[] = {
        {std::nullopt, "{}"},
        {QString(), "{}"},
        {QStringLiteral("deepgram"), R"({"provider":"deepgram"})"},
        {QStringLiteral("Whisper \"v3\""), R"({"provider":"Whisper \"v3\""})"},
    };
    for (const auto &c : cases) {
        if (c.stored)
            suite.setString(QStringLiteral("transcriptionProvider"), *c.stored);
        else
            suite.removeObject(QStringLiteral("transcriptionProvider"));
        standIn.enqueue({200, tokenReply("deepgram", "dg", "60")});
        fetch(*provider);
        EXPECT_EQ(standIn.requests().last().body, c.body);
    }
}

TEST_F(SpeechCredentialProviderTest, ConcurrentCallersShareOneRequest) {
    const struct {
        HttpStandIn::Reply reply;
        std::optional<SpeechCredential> credential;
        const char *error;
    } cases[] = {
        {{200, tokenReply("soniox", "sx-1", "60")}, sonioxCredential, ""},
        {{500, R"({"error":"busy","message":"Service busy"})"}, std::nullopt, "Service busy"},
    };
    for (const auto &c : cases) {
        const auto fresh = makeProvider();
        const int before = network.created;
        standIn.enqueue(c.reply);

        // A prewarm followed at once by a session start.
        fresh->prewarm();
        const auto session = settle(fresh->credential());
        clock.runPending();
        const auto another = settle(fresh->credential());

        ASSERT_TRUE(waitUntil([&] { return session->done && another->done; }));
        EXPECT_EQ(network.created - before, 1);
        for (const auto &settled : {session, another}) {
            EXPECT_EQ(settled->value, c.credential);
            EXPECT_EQ(errorText(settled), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(SpeechCredentialProviderTest, InvalidateCancelsTheRequestInProgress) {
    standIn.enqueue({200, tokenReply("soniox", "sx-1", "60"), true});
    provider->prewarm();
    clock.runPending();
    const auto session = settle(provider->credential());
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));

    // invalidate cancels the held request: the waiting caller gets a cancellation, and the reply
    // released afterwards is not cached.
    provider->invalidate();
    ASSERT_TRUE(waitUntil([&] { return session->done; }));
    ASSERT_TRUE(session->errorAs<TransportError>());
    EXPECT_TRUE(session->errorAs<TransportError>()->isCancellation());
    standIn.releaseHeld();
    EXPECT_FALSE(provider->cachedCredential());

    // The prewarm spacing is lifted: a new request starts at the same instant.
    standIn.enqueue({200, tokenReply("deepgram", "dg-2", "60")});
    provider->prewarm();
    clock.runPending();
    // The count reaches 2 with no clock advance since the last prewarm.
    EXPECT_EQ(network.created, 2);
    ASSERT_TRUE(waitUntil([&] { return provider->cachedCredential().has_value(); }));
    EXPECT_EQ(provider->cachedCredential()->token, u"dg-2");
}

TEST_F(SpeechCredentialProviderTest, RefreshWindow) {
    // A failing refresh keeps the old credential, so what happens next stays observable.
    standIn.setFallback({500, {}});
    // For a 60-second credential, it is handed out while more than 5 seconds remain (5.5 yes, 5
    // no). A refresh starts with 30 or fewer left (31 does not), but not once the credential is no
    // longer handed out.
    const struct {
        double secondsLeft;
        bool handedOut;
        bool refreshes;
    } cases[] = {
        {31, true, false}, {30, true, true},  {20, true, true},
        {5.5, true, true}, {5, false, false}, {4, false, false},
    };
    for (const auto &c : cases) {
        const auto fresh = makeProvider();
        cacheCredential(*fresh, 60);
        // For example, 31 seconds left means advancing 29.
        clock.advance(60 - c.secondsLeft);
        const int before = network.created;

        EXPECT_EQ(fresh->cachedCredential().has_value(), c.handedOut) << c.secondsLeft;
        // The refresh request is made only when the clock's pending work runs.
        clock.runPending();
        EXPECT_EQ(network.created - before, c.refreshes ? 1 : 0) << c.secondsLeft;
        // Lets the failing refresh end before the next case starts.
        ASSERT_TRUE(waitUntil([&] { return network.allFinished(); }));
    }
}

TEST_F(SpeechCredentialProviderTest, RefreshesAreSpaced) {
    standIn.setFallback({500, {}});
    cacheCredential(*provider, 60);
    // At 40 seconds, 20 remain: inside the refresh window, so request 2 follows the caching
    // request 1.
    clock.advance(40);
    EXPECT_TRUE(provider->cachedCredential());
    clock.runPending();
    EXPECT_EQ(network.created, 2);
    ASSERT_TRUE(waitUntil([&] { return network.allFinished(); }));

    // Within 15 seconds of the failed refresh: handed out, but no second request.
    clock.advance(10);
    EXPECT_TRUE(provider->cachedCredential());
    clock.runPending();
    EXPECT_EQ(network.created, 2);

    // 4 seconds left: no longer handed out, and no refresh either.
    clock.advance(6);
    EXPECT_FALSE(provider->cachedCredential());
    clock.runPending();
    EXPECT_EQ(network.created, 2);
}

TEST_F(SpeechCredentialProviderTest, PrewarmSpacingAndFreshCache) {
    standIn.setFallback({500, {}});
    // With nothing cached, the first prewarm sends a request, which the fallback 500 fails.
    provider->prewarm();
    clock.runPending();
    EXPECT_EQ(network.created, 1);
    ASSERT_TRUE(waitUntil([&] { return network.allFinished(); }));

    // 14.9 seconds after that failure is still inside the 15-second spacing, so no request is
    // sent.
    clock.advance(14.9);
    provider->prewarm();
    clock.runPending();
    EXPECT_EQ(network.created, 1);

    // At exactly 15 seconds a prewarm sends again, and this time it succeeds.
    clock.advance(0.1);
    standIn.enqueue({200, tokenReply("soniox", "sx-1", "60")});
    provider->prewarm();
    clock.runPending();
    EXPECT_EQ(network.created, 2);
    ASSERT_TRUE(waitUntil([&] { return provider->cachedCredential().has_value(); }));

    // Good for more than 30 seconds: nothing to do.
    clock.advance(20);
    // 20 seconds into a 60-second credential, 40 remain, which is above the 30-second refresh
    // mark.
    provider->prewarm();
    clock.runPending();
    EXPECT_EQ(network.created, 2);
}

TEST_F(SpeechCredentialProviderTest, TransportFailuresPassThrough) {
    standIn.enqueue({200, tokenReply("soniox", "sx-1", "60"), true});
    const auto slow = settle(provider->credential());
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    // A credential request gives up after 15 virtual seconds: open at 14.9, failed at 15 with "The
    // request timed out."
    clock.advance(14.9);
    EXPECT_FALSE(slow->done);
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return slow->done; }));
    EXPECT_EQ(errorText(slow), u"The request timed out.");
    standIn.releaseHeld();
    // The reply released after the timeout is not cached.
    EXPECT_FALSE(provider->cachedCredential());

    // Listening and then closing yields a local port that nothing listens on any more, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    suite.setString(QStringLiteral("quilloraBackendBaseURL"),
                    QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto refused = fetch(*provider);
    ASSERT_TRUE(refused->errorAs<TransportError>());
    EXPECT_EQ(refused->errorAs<TransportError>()->code(), QNetworkReply::ConnectionRefusedError);
}
