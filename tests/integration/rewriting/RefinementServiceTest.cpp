// SPDX-License-Identifier: MIT
#include "rewriting/RefinementService.h"
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "SettledTask.h"
#include "Wait.h"
#include "rewriting/RefinementError.h"
#include "speech/TransportError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

using Mode = SharedConfig::DictationMode;

namespace {

using SettledReply = std::shared_ptr<Settled<QString>>;

// Turns either error type into its sentence. It is empty on success or for any other error type,
// so comparing with "" checks that there is no such error.
QString errorText(const SettledReply &settled) {
    if (const auto e = settled->errorAs<RefinementError>())
        return e->description();
    if (const auto e = settled->errorAs<TransportError>())
        return e->description();
    return {};
}

class RefinementServiceTest : public ::testing::Test, protected CredentialRig {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.listen());
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), standIn.url().toString());
        store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-1"));
        // The tests expect onUsed to fire once per successful refinement (three in the first test)
        // and never on failure.
        service.onUsed = [this] { ++used; };
    }

    // Unlike the server test, this waits only for waitUntil's default time.
    SettledReply refine(const QString &prompt, const QString &screen) {
        auto settled = settle(service.refine(prompt, screen, Mode::composer));
        EXPECT_TRUE(waitUntil([&] { return settled->done; }));
        return settled;
    }

    // Body of the most recent request; a body that is not a JSON object yields an empty object.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(standIn.requests().last().body).object(); }

    HttpStandIn standIn;
    QNetworkAccessManager network;
    RefinementService service{{clock, store, invalidator, config, network}};
    int used = 0;
};

TEST_F(RefinementServiceTest, SendsTheTrimmedScreenTextOnlyWhenThereIsSomeAndTrimsTheReply) {
    const struct {
        QString screen;
        QJsonValue sent; // Undefined: no "screen" member
    } cases[] = {
        {QString(), QJsonValue::Undefined},
        {QStringLiteral(" \n\t\n "), QJsonValue::Undefined},
        {QStringLiteral("\n\nApplication: Mail\nInbox\n \n"), QStringLiteral("Application: Mail\nInbox")},
    };
    // A null or whitespace-only screen sends no "screen" member at all, not an empty string, while
    // real text is trimmed. The reply is trimmed every time.
    for (const auto &c : cases) {
        // Each case gets its own queued reply, consumed by the single request that follows.
        standIn.enqueue({200, R"({"reply":"\n\nDear Sam,\n\nsee you **Monday**.\n "})"});
        const SettledReply settled = refine(QStringLiteral("  dear sam see you monday "), c.screen);
        ASSERT_TRUE(settled->value) << errorText(settled).toStdString();
        EXPECT_EQ(*settled->value, u"Dear Sam,\n\nsee you **Monday**.");

        const HttpStandIn::Request &request = standIn.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/refine");
        EXPECT_EQ(request.header("Authorization"), "Bearer session-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        const QJsonObject body = lastBody();
        // The prompt goes out untouched, leading and trailing spaces included; only the screen
        // text and the reply are trimmed.
        EXPECT_EQ(body.value(u"prompt").toString(), u"  dear sam see you monday ");
        EXPECT_EQ(body.value(u"mode").toString(), u"composer");
        EXPECT_EQ(body.value(u"screen"), c.sent) << c.screen.toStdString();
    }
    EXPECT_EQ(used, 3);
    // Both counters are back to idle once all three requests have ended.
    EXPECT_EQ(service.activeRequests(), 0);
    EXPECT_FALSE(service.inFlight());
}

TEST_F(RefinementServiceTest, FailuresCarryTheirSentencesAndLeaveTheCountersAlone) {
    const struct {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {200, R"({"reply":" \n\n "})", QStringLiteral("Got an empty response.")},
        {200, R"({"text":"Hello"})", QStringLiteral("Couldn't read the response.")},
        {200, R"({"reply":42})", QStringLiteral("Couldn't read the response.")},
        {200, "<html>ok</html>", QStringLiteral("Couldn't read the response.")},
        {503, R"({"error":"refine_unavailable","message":"Rewriting isn't available on this server yet."})",
         QStringLiteral("Rewriting isn't available on this server yet.")},
        {502, "<html><body>Bad Gateway</body></html>", QStringLiteral("Refinement request failed (502).")},
        {500, R"({"message":"only half an error body"})", QStringLiteral("Refinement request failed (500).")},
    };
    // A whitespace-only reply counts as empty. A missing or non-string "reply", or a body that is
    // not JSON, cannot be read. The server's message is shown for the 503 body, which has both
    // "error" and "message". The 500 body, which has only "message", falls back to the status
    // sentence.
    for (const auto &c : cases) {
        standIn.enqueue({c.status, c.body});
        const SettledReply settled = refine(QStringLiteral("hello"), QString());
        ASSERT_TRUE(settled->errorAs<RefinementError>()) << c.body.toStdString();
        EXPECT_EQ(errorText(settled), c.text);
        // Each failure must leave no request counted as active.
        EXPECT_EQ(service.activeRequests(), 0);
        EXPECT_FALSE(service.inFlight());
    }
    EXPECT_EQ(used, 0);
}

TEST_F(RefinementServiceTest, WithoutATokenNothingIsSent) {
    store.keychainDelete(KeychainStore::sessionTokenAccount);
    // No inFlightChanged signal is emitted: without a token the service fails before it counts as
    // in flight.
    QSignalSpy inFlightChanges(&service, &RefinementService::inFlightChanged);
    const SettledReply settled = refine(QStringLiteral("hello"), QString());
    ASSERT_TRUE(settled->errorAs<RefinementError>());
    EXPECT_EQ(settled->errorAs<RefinementError>()->errorCase(), RefinementError::Case::signedOut);
    EXPECT_EQ(errorText(settled), u"Sign in to Quillora to use Duzezozo and Zeduvada.");
    EXPECT_TRUE(standIn.requests().isEmpty());
    EXPECT_EQ(inFlightChanges.size(), 0);
}

TEST_F(RefinementServiceTest, ARejectedTokenIsRemovedOnlyWhileItIsStillTheStoredOne) {
    // Two rounds share one fixture. The 401 is held (its third field) until releaseHeld, so the
    // stored token can change between sending and replying.
    for (const bool signedInAgainMeanwhile : {false, true}) {
        // Requests pile up across rounds, so the count before this round is remembered.
        const qsizetype sent = standIn.requests().size();
        // The first round's 401 deleted the token, so it is saved again.
        store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-1"));
        standIn.enqueue({401, R"({"error":"unauthorized","message":"Sign in again."})", true});
        const auto settled = settle(service.refine(QStringLiteral("hello"), QString(), Mode::composer));
        ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == sent + 1; }));
        if (signedInAgainMeanwhile)
            store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("session-2"));
        standIn.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return settled->done; }));

        ASSERT_TRUE(settled->errorAs<RefinementError>());
        EXPECT_EQ(settled->errorAs<RefinementError>()->errorCase(), RefinementError::Case::signedOut);
        // The 401 deletes the token only if it is still the one that was sent. A "session-2" saved
        // meanwhile survives.
        EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount),
                  signedInAgainMeanwhile ? std::optional(QStringLiteral("session-2")) : std::nullopt);
    }
}

TEST_F(RefinementServiceTest, OverlappingRequestsStayInFlightUntilTheLastEnds) {
    QSignalSpy inFlightChanges(&service, &RefinementService::inFlightChanged);
    // Replies are handed out in queue order, so the first request gets the held "slow" reply and
    // the second gets "quick".
    standIn.enqueue({200, R"({"reply":"slow"})", true});
    standIn.enqueue({200, R"({"reply":"quick"})"});
    const auto slow = settle(service.refine(QStringLiteral("one"), QString(), Mode::composer));
    // Waiting for the first request guarantees "one" takes the held reply before "two" is sent.
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    const auto quick = settle(service.refine(QStringLiteral("two"), QString(), Mode::composer));
    // Both requests count as active; the service stays in flight until the count drops to zero.
    EXPECT_EQ(service.activeRequests(), 2);

    ASSERT_TRUE(waitUntil([&] { return quick->done; }));
    EXPECT_EQ(quick->value, u"quick");
    EXPECT_TRUE(service.inFlight());
    EXPECT_EQ(service.activeRequests(), 1);
    standIn.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return slow->done; }));
    EXPECT_EQ(slow->value, u"slow");
    EXPECT_FALSE(service.inFlight());
    EXPECT_EQ(service.activeRequests(), 0);
    // Two changes only: on when the first request starts, and off when the last ends. Finishing
    // "quick" while "slow" is open emits nothing.
    EXPECT_EQ(inFlightChanges.size(), 2);
}

TEST_F(RefinementServiceTest, GivesUpAfterSixtyFiveSecondsOfTheClock) {
    standIn.enqueue({200, R"({"reply":"too late"})", true});
    const auto settled = settle(service.refine(QStringLiteral("hello"), QString(), Mode::composer));
    ASSERT_TRUE(waitUntil([&] { return !standIn.requests().isEmpty(); }));
    // The timeout runs on the virtual clock, not wall time: at 64.9 seconds the request is still
    // open, and at 65 it fails with TimeoutError.
    clock.advance(64.9);
    EXPECT_FALSE(settled->done);
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return settled->done; }));
    ASSERT_TRUE(settled->errorAs<TransportError>());
    EXPECT_EQ(settled->errorAs<TransportError>()->code(), QNetworkReply::TimeoutError);
    EXPECT_EQ(service.activeRequests(), 0);
    EXPECT_FALSE(service.inFlight());
}

} // namespace
