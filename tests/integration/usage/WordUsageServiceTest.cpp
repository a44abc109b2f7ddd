// SPDX-License-Identifier: MIT
// The usage service against a scripted server on loopback, in virtual time.
#include "FakeDefaultsStore.h"
#include "HttpStandIn.h"
#include "UsageRig.h"
#include "Wait.h"
#include "platform/SuiteKeys.h"
#include "usage/UsageOutbox.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Counter body the tests expect to land in config as total 1200 and monthly 300 after a 200 reply.
const QByteArray counters = R"({"total":1200,"monthly":300})";

class WordUsageServiceTest : public ::testing::Test, protected UsageRig {
protected:
    WordUsageServiceTest()
        : UsageRig(memory) {}

    void SetUp() override {
        ASSERT_TRUE(standIn.listen());
        memory.setString(u"quilloraBackendBaseURL"_qs, standIn.url().toString());
        signIn(tokenFor(u"acct-a"_qs));
        service->setOnUpdate([this] { ++updates; });
    }

    // An entry of `owner` recorded `age` seconds before now.
    PendingUsage queued(const char *owner, qint64 age = 60) const {
        // Builds an entry of 2 words with an uppercase, brace-less UUID and a completed outcome,
        // without audio or processing times. occurredAt is the virtual now minus age; for example,
        // age 6 * 86400 gives exactly six days earlier.
        return {QString::fromUtf8(owner),
                2,
                {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                 clock.wallNow().toUTC().addSecs(-age).toString(Qt::ISODate), u"macos"_qs, u"raw"_qs,
                 u"1.4 (57)"_qs, std::nullopt, std::nullopt, u"completed"_qs}};
    }

    // Reads the outbox back from memory, so the ids come in stored order.
    QStringList storedIds() {
        QStringList ids;
        for (const PendingUsage &entry : UsageOutbox(memory).load())
            ids.append(entry.activity.id);
        return ids;
    }

    // Takes activity.id from each request body in arrival order. A body without one adds an empty
    // string.
    QStringList sentIds() {
        QStringList ids;
        for (const HttpStandIn::Request &request : standIn.requests())
            ids.append(QJsonDocument::fromJson(request.body)[u"activity"][u"id"].toString());
        return ids;
    }

    // Produces the same uppercase, brace-less form that queued() writes and the service sends.
    static QString idOf(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

    FakeDefaultsStore memory;
    HttpStandIn standIn;
    std::unique_ptr<WordUsageService> service = makeService();
    int updates = 0;
};

} // namespace

TEST_F(WordUsageServiceTest, DeliveredSessionGoesToWordsAndRefreshesTheStatistics) {
    standIn.enqueue({200, counters});
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(record(*service, 5, id, "completed", 900, 120));

    ASSERT_EQ(standIn.requests().size(), 1);
    const HttpStandIn::Request &request = standIn.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/words");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + tokenFor(u"acct-a"_qs).toUtf8());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // occurredAt is the virtual clock's wall time. appVersion is the rig's bundle version with its
    // build in parentheses.
    const QJsonObject expected{
        {u"words"_qs, 5},
        {u"activity"_qs, QJsonObject{{u"id"_qs, idOf(id)},
                                     {u"occurredAt"_qs, u"2026-07-15T12:00:00Z"_qs},
                                     {u"platform"_qs, u"macos"_qs},
                                     {u"mode"_qs, u"raw"_qs},
                                     {u"appVersion"_qs, u"1.4 (57)"_qs},
                                     {u"audioMs"_qs, 900},
                                     {u"processingMs"_qs, 120},
                                     {u"outcome"_qs, u"completed"_qs}}},
    };
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), expected);
    // After a 200 with counters, the entry leaves the outbox and config takes the server's totals,
    // not the local 5. onUpdate fires once.
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_EQ(config.totalWords(), 1200);
    EXPECT_EQ(config.monthlyWords(), 300);
    EXPECT_EQ(updates, 1);
    // isFlushingUsage is static, and it must be false once the recording has returned.
    EXPECT_FALSE(WordUsageService::isFlushingUsage());
}

TEST_F(WordUsageServiceTest, FailedAndCancelledSessionsGoToTelemetryEvenWithoutWords) {
    // An empty BundleInfo makes the activity report "unknown (0)" as appVersion.
    bundle = BundleInfo{};
    // The fallback answers every request, so the request count shows exactly how many were sent.
    standIn.setFallback({200, "not read"});
    // A completed session with zero words sends nothing and queues nothing.
    ASSERT_TRUE(record(*service, 0, QUuid::createUuid(), "completed"));
    EXPECT_TRUE(standIn.requests().isEmpty());
    EXPECT_TRUE(storedIds().isEmpty());

    // Cancelled and failed sessions go to /api/telemetry whatever their word count. Null audio and
    // processing times are left out of the body.
    ASSERT_TRUE(record(*service, 0, QUuid::createUuid(), "cancelled", std::nullopt, std::nullopt));
    ASSERT_TRUE(record(*service, 7, QUuid::createUuid(), "failed", std::nullopt, std::nullopt));
    ASSERT_EQ(standIn.requests().size(), 2);
    for (const HttpStandIn::Request &request : standIn.requests()) {
        EXPECT_EQ(request.path, "/api/telemetry");
        const QJsonObject activity = QJsonDocument::fromJson(request.body)[u"activity"].toObject();
        EXPECT_FALSE(activity.contains(u"audioMs"));
        EXPECT_FALSE(activity.contains(u"processingMs"));
        EXPECT_EQ(activity.value(u"appVersion"), u"unknown (0)"_qs);
    }
    // The failed session still carries its 7 words, yet the totals stay 0 and onUpdate never
    // fires.
    EXPECT_EQ(QJsonDocument::fromJson(standIn.requests()[1].body)[u"words"], 7);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(config.totalWords(), 0);
}

TEST_F(WordUsageServiceTest, EveryReplyStatus) {
    const struct {
        const char *name;
        HttpStandIn::Reply first;
        int sent;         // requests before the flush ended (later replies are 500)
        int firstRemoved; // 1 when the first entry left the outbox
        bool signedIn;    // the session survives
        qint64 total;     // local statistics afterwards
    } cases[] = {
        {"500 ends the flush, all entries stay", {500, "{}"}, 1, 0, true, 0},
        {"400 drops the entry and goes on", {400, "{}"}, 2, 1, true, 0},
        {"403 drops the entry and goes on", {403, "{}"}, 2, 1, true, 0},
        {"401 signs out and keeps the entry", {401, "{}"}, 1, 0, false, 0},
        {"200 applies the counters", {200, counters}, 2, 1, true, 1200},
        {"200 without monthly only removes", {200, R"({"total":1200})"}, 2, 1, true, 0},
        {"200 with a fraction only removes", {200, R"({"total":12.5,"monthly":3})"}, 2, 1, true, 0},
        {"200 that is not JSON only removes", {200, "<html>"}, 2, 1, true, 0},
        {"302 ends the flush", {302, ""}, 1, 0, true, 0},
    };
    // Each case seeds two acct-a entries and records a third. After the queued first reply, every
    // request gets 500. For the 400 case, the first entry is dropped and the second request meets
    // a 500, so 2 are sent and entries two and three remain.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so its request count covers this case only.
        HttpStandIn server;
        ASSERT_TRUE(server.listen());
        memory.setString(u"quilloraBackendBaseURL"_qs, server.url().toString());
        memory.removeObject(SuiteKeys::usageOutbox);
        memory.removeObject(u"totalWordsQuillorad"_qs);
        // Signing in again is needed because the 401 case removes the token.
        signIn(tokenFor(u"acct-a"_qs));
        const QList<PendingUsage> earlier{queued("acct-a"), queued("acct-a")};
        UsageOutbox(memory).save(earlier);
        server.enqueue(c.first);
        server.setFallback({500, "{}"});

        const QUuid id = QUuid::createUuid();
        ASSERT_TRUE(record(*service, 4, id));
        EXPECT_EQ(server.requests().size(), c.sent);
        const QStringList all{earlier[0].activity.id, earlier[1].activity.id, idOf(id)};
        // firstRemoved is 0 or 1, so the outbox keeps either all three ids or the last two, in
        // order.
        EXPECT_EQ(storedIds(), all.mid(c.firstRemoved));
        EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount).has_value(), c.signedIn);
        // Only the 200 whose body has integer total and monthly fields changes the totals. Missing
        // monthly, a fraction or a non-JSON body just removes the entry.
        EXPECT_EQ(config.totalWords(), c.total);
    }
}

TEST_F(WordUsageServiceTest, EntriesOlderThanSixDaysAreDroppedUnsent) {
    // Entries aged six days plus one second, exactly six days, or with an unreadable time are all
    // dropped unsent. The five-day acct-a entry goes out before the new one, and acct-b's entry
    // stays queued.
    const PendingUsage tooOld = queued("acct-a", 6 * 86400 + 1);
    const PendingUsage exactlySixDays = queued("acct-a", 6 * 86400);
    const PendingUsage fiveDays = queued("acct-a", 5 * 86400);
    const PendingUsage otherAccount = queued("acct-b", 5 * 86400);
    PendingUsage unreadableTime = queued("acct-a");
    unreadableTime.activity.occurredAt = u"yesterday"_qs;
    UsageOutbox(memory).save({tooOld, exactlySixDays, unreadableTime, fiveDays, otherAccount});
    standIn.setFallback({200, counters});

    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(record(*service, 1, id));
    EXPECT_EQ(sentIds(), (QStringList{fiveDays.activity.id, idOf(id)}));
    EXPECT_EQ(storedIds(), QStringList{otherAccount.activity.id});
}

TEST_F(WordUsageServiceTest, RecordDuringAFlushQueuesAndReturns) {
    // The first reply is held, so the flush stays mid-request until releaseHeld.
    standIn.enqueue({200, counters, true});
    const QUuid first = QUuid::createUuid();
    const auto firstRecording = startRecording(*service, 3, first);
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    EXPECT_TRUE(WordUsageService::isFlushingUsage());

    const QUuid second = QUuid::createUuid();
    // The second recording completes while the flush is still waiting and only adds to the outbox:
    // the request count stays at 1.
    ASSERT_TRUE(record(*service, 2, second));
    EXPECT_FALSE(firstRecording->done);
    EXPECT_EQ(storedIds(), (QStringList{idOf(first), idOf(second)}));

    standIn.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return firstRecording->done; }));
    // The flush walked its own snapshot: the entry added meanwhile waits for the next one.
    EXPECT_EQ(standIn.requests().size(), 1);
    EXPECT_EQ(storedIds(), QStringList{idOf(second)});
    EXPECT_FALSE(WordUsageService::isFlushingUsage());
}

TEST_F(WordUsageServiceTest, SignOutDuringARequestKeepsTheEntry) {
    standIn.enqueue({200, counters, true});
    const QUuid id = QUuid::createUuid();
    const auto recording = startRecording(*service, 3, id);
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    // The token is removed while the request is held. The 200 that follows applies no totals,
    // fires no update and leaves the entry queued.
    store.keychainDelete(KeychainStore::sessionTokenAccount);
    standIn.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return recording->done; }));
    EXPECT_EQ(storedIds(), QStringList{idOf(id)});
    EXPECT_EQ(config.totalWords(), 0);
    EXPECT_EQ(updates, 0);
}

TEST_F(WordUsageServiceTest, UnansweredRequestTimesOutAfterFifteenSeconds) {
    standIn.enqueue({200, counters, true});
    const QUuid id = QUuid::createUuid();
    const auto recording = startRecording(*service, 3, id);
    ASSERT_TRUE(waitUntil([&] { return standIn.requests().size() == 1; }));
    // At 14.9 virtual seconds, a short 0.2 wait sees no end. The next 0.1 reaches 15 and ends the
    // request, and the entry stays queued.
    clock.advance(14.9);
    EXPECT_FALSE(waitUntil([&] { return recording->done; }, 0.2));
    clock.advance(0.1);
    ASSERT_TRUE(waitUntil([&] { return recording->done; }));
    EXPECT_EQ(storedIds(), QStringList{idOf(id)});
}

TEST_F(WordUsageServiceTest, EntriesTravelOnlyWithTheirOwnersToken) {
    standIn.setFallback({200, counters});
    const PendingUsage ofA = queued("acct-a");
    UsageOutbox(memory).save({ofA});
    // acct-a's queued entry is not sent while acct-b is signed in, and stays in the outbox.
    signIn(tokenFor(u"acct-b"_qs));
    const QUuid ofB = QUuid::createUuid();
    ASSERT_TRUE(record(*service, 1, ofB));
    EXPECT_EQ(sentIds(), QStringList{idOf(ofB)});
    EXPECT_EQ(storedIds(), QStringList{ofA.activity.id});

    // A session that began under A and ends under B is not recorded at all.
    const auto stale = settle([](QCoro::Task<> recording) -> QCoro::Task<bool> {
        co_await recording;
        co_return true;
    }(service->record(1, QUuid::createUuid(), u"raw"_qs, {}, {}, u"completed"_qs, tokenFor(u"acct-a"_qs))));
    // The extra token argument names acct-a while acct-b is signed in. After it settles, the later
    // sentIds show it was never sent.
    ASSERT_TRUE(waitUntil([&] { return stale->done; }));

    signIn(tokenFor(u"acct-a"_qs));
    const QUuid later = QUuid::createUuid();
    ASSERT_TRUE(record(*service, 1, later));
    // mid(1) skips acct-b's request. Once acct-a signs in again, its old entry goes first and then
    // the new one.
    EXPECT_EQ(sentIds().mid(1), (QStringList{ofA.activity.id, idOf(later)}));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(WordUsageServiceTest, SameActivityTwiceIsQueuedOnce) {
    // A 503 keeps every entry queued. Recording the same id twice still leaves a single entry.
    standIn.setFallback({503, "{}"});
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(record(*service, 3, id));
    ASSERT_TRUE(record(*service, 3, id));
    EXPECT_EQ(storedIds(), QStringList{idOf(id)});
}

TEST_F(WordUsageServiceTest, NothingIsRecordedWithoutAnOwner) {
    // None of these tokens yields an owner to the service, so each recording ends without queueing
    // or sending.
    for (const QString &token : {u"not-a-token"_qs, u"a.b"_qs, u"a.e30.c"_qs}) {
        signIn(token);
        ASSERT_TRUE(record(*service, 3, QUuid::createUuid()));
    }
    store.keychainDelete(KeychainStore::sessionTokenAccount);
    // Without any token, recording ends the same way.
    ASSERT_TRUE(record(*service, 3, QUuid::createUuid()));
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_TRUE(standIn.requests().isEmpty());
}
