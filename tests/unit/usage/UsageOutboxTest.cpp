// SPDX-License-Identifier: MIT
#include "usage/UsageOutbox.h"
#include "FakeDefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "usage/WordUsageService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Builds an entry for the given owner and activity id. Every other field is fixed, and both
// optional times are left empty so a test can set them.
PendingUsage entry(const char *owner, const char *id) {
    return {QString::fromUtf8(owner),
            3,
            {QString::fromUtf8(id), u"2026-07-15T12:00:00Z"_qs, u"macos"_qs, u"raw"_qs, u"1.0 (1)"_qs,
             std::nullopt, std::nullopt, u"completed"_qs}};
}

// Wraps a JSON payload as the middle of a dotted token, base64url-encoded without trailing "=",
// between fixed outer parts, so only the middle differs between cases.
QByteArray token(const QByteArray &payload) {
    return "eyJhbGciOiJIUzI1NiJ9." +
           payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".c2lnbmF0dXJl";
}

} // namespace

// The cases expect an owner only when the dotted token has three non-empty parts whose middle
// decodes to a JSON object with a string "sub". The empty parts in the "a..x..c" case are passed
// over. Two or four parts, a missing or non-string "sub", a non-object, bad JSON or an undecodable
// middle all give nothing.
TEST(UsageOwner, SubjectOfTheMiddlePart) {
    const struct {
        QByteArray token;
        std::optional<QString> owner;
    } cases[] = {
        {token(R"({"sub":"acct-1","sid":"s"})"), u"acct-1"_qs},
        // Its middle part holds "_" and lacks two "=" of padding.
        {token(R"({"sub":"?>?"})"), u"?>?"_qs},
        {"a.." + token(R"({"sub":"x"})").split('.')[1] + "..c", u"x"_qs},
        {token(R"({"sub":7})"), std::nullopt},
        {token(R"({"subject":"x"})"), std::nullopt},
        {token(R"(["sub"])"), std::nullopt},
        {token("not json"), std::nullopt},
        {"header." + token(R"({"sub":"x"})").split('.')[1], std::nullopt},
        {token(R"({"sub":"x"})") + ".extra", std::nullopt},
        {"a.%%%%.c", std::nullopt},
        {"", std::nullopt},
    };
    // Each failure prints its token, so a failing case can be told apart from the others.
    for (const auto &c : cases)
        EXPECT_EQ(WordUsageService::usageOwner(QString::fromLatin1(c.token)), c.owner) << c.token.constData();
}

TEST(UsageOutbox, KeepsEveryEntryThatDecodes) {
    FakeDefaultsStore suite;
    UsageOutbox outbox(suite);
    const QJsonObject good = entry("a", "ID-1").toJson();
    QJsonObject wrongWords = entry("a", "ID-2").toJson();
    wrongWords.insert(u"words"_qs, u"3"_qs);
    QJsonObject fractionalAudio = entry("a", "ID-3").toJson();
    QJsonObject activity = fractionalAudio.value(u"activity").toObject();
    activity.insert(u"audioMs"_qs, 1.5);
    fractionalAudio.insert(u"activity"_qs, activity);
    const QJsonObject other = entry("b", "ID-4").toJson();
    // The stored array holds one good entry for each owner, plus a string "words", a bare number,
    // a fractional "audioMs" and an empty object. Each of those four is dropped on its own, and
    // the good entries still load in order.
    suite.setData(SuiteKeys::usageOutbox,
                  QJsonDocument(QJsonArray{good, wrongWords, 42, fractionalAudio, QJsonObject{}, other})
                      .toJson(QJsonDocument::Compact));

    const QList<PendingUsage> loaded = outbox.load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].activity.id, u"ID-1");
    EXPECT_EQ(loaded[1].owner, u"b");

    // A lone object, truncated JSON, a stored string or a number each loads as an empty list
    // rather than failing.
    for (const QVariant &stored : {QVariant(QByteArray("{\"owner\":\"a\"}")), QVariant(QByteArray("[{")),
                                   QVariant(u"[]"_qs), QVariant(7)}) {
        suite.setObject(SuiteKeys::usageOutbox, stored);
        EXPECT_TRUE(outbox.load().isEmpty()) << stored.toString().toStdString();
    }
}

TEST(UsageOutbox, OptionalTimesAreLeftOutAndRemovalRereadsTheStore) {
    FakeDefaultsStore suite;
    UsageOutbox outbox(suite);
    PendingUsage timed = entry("a", "ID-2");
    timed.activity.audioMs = 1200;
    timed.activity.processingMs = 0;
    // The first entry has no times. The second has a nonzero audio time and a zero processing
    // time.
    outbox.save({entry("a", "ID-1"), timed});

    const QJsonArray stored = QJsonDocument::fromJson(*suite.dataValue(SuiteKeys::usageOutbox)).array();
    const QJsonObject untimedActivity = stored[0].toObject().value(u"activity").toObject();
    // Absent times are left out as keys rather than written as null.
    EXPECT_FALSE(untimedActivity.contains(u"audioMs"));
    EXPECT_FALSE(untimedActivity.contains(u"processingMs"));
    EXPECT_EQ(stored[1].toObject().value(u"activity").toObject().value(u"audioMs"), 1200);
    // A zero time reads back as zero, so zero stays distinct from absent.
    EXPECT_EQ(outbox.load()[1].activity.processingMs, 0);

    // Another owner's entry with the same activity stays.
    QList<PendingUsage> entries = outbox.load();
    // Owner b gets the same id, so removal has to match both owner and id.
    entries.append(entry("b", "ID-1"));
    outbox.save(entries);
    // Removal works from what is in the store. Only owner a's ID-1 goes, and the remaining entries
    // keep their order.
    outbox.remove(u"a"_qs, u"ID-1"_qs);
    const QList<PendingUsage> left = outbox.load();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].activity.id, u"ID-2");
    EXPECT_EQ(left[1].owner, u"b");
}
