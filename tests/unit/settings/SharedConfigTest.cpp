// SPDX-License-Identifier: MIT
#include "settings/SharedConfig.h"
#include "BuildConfig.h"
#include "FakeDefaultsStore.h"
#include "VirtualClock.h"
#include "platform/EnumText.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

class SharedConfigTest : public ::testing::Test {
protected:
    FakeDefaultsStore suite;
    VirtualClock clock;
    SharedConfig config{suite, clock};
};

const QUrl defaultURL(QString::fromUtf8(BuildConfig::defaultBaseURL));
const QString retired = QString::fromUtf8(BuildConfig::retiredBackendHost);

} // namespace

TEST_F(SharedConfigTest, EmptySuiteReadsDefaults) {
    EXPECT_EQ(config.selectedLocaleIdentifier(), u"multi");
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
    EXPECT_TRUE(config.quilloraEnabled());
    EXPECT_EQ(config.monthlyWords(), 0);
    EXPECT_EQ(config.totalWords(), 0);
    EXPECT_EQ(config.backendBaseURL(), defaultURL);
}

TEST_F(SharedConfigTest, BaseURLRule) {
    struct Case {
        QString stored;
        QUrl expected;
        bool staysStored;
    };
    const QString retiredRoot = QStringLiteral("https://") + retired;
    const Case cases[] = {
        {QString(), defaultURL, true},
        {QStringLiteral("https://staging.example.com"), QUrl(QStringLiteral("https://staging.example.com")),
         true},
        {retiredRoot + u'/', defaultURL, false},
        {retiredRoot, defaultURL, false},
        {QStringLiteral("HTTPS://") + retired.toUpper(), defaultURL, false},
        {retiredRoot + QStringLiteral("/api"), QUrl(retiredRoot + QStringLiteral("/api")), true},
        {QStringLiteral("relative/path"), QUrl(QStringLiteral("relative/path")), true},
        {QStringLiteral("http://exa mple.com:99999"), defaultURL, true},
    };
    for (const Case &c : cases) {
        suite.setString(QStringLiteral("quilloraBackendBaseURL"), c.stored);
        EXPECT_EQ(config.backendBaseURL(), c.expected) << c.stored.toStdString();
        EXPECT_EQ(suite.contains(QStringLiteral("quilloraBackendBaseURL")), c.staysStored)
            << c.stored.toStdString();
    }
}

TEST_F(SharedConfigTest, LanguageCodesCoupleLocale) {
    struct Case {
        QStringList given;
        QStringList stored;
        QString locale;
    };
    const Case cases[] = {
        {{QStringLiteral("de")}, {QStringLiteral("de")}, QStringLiteral("de")},
        {{QStringLiteral("multi"), QStringLiteral("de")}, {QStringLiteral("de")}, QStringLiteral("de")},
        {{QStringLiteral("de"), QStringLiteral("fr")},
         {QStringLiteral("de"), QStringLiteral("fr")},
         QStringLiteral("multi")},
        {{}, {}, QStringLiteral("multi")},
    };
    for (const Case &c : cases) {
        config.setSelectedLanguageCodes(c.given);
        EXPECT_EQ(suite.stringListValue(QStringLiteral("selectedLanguageCodes")), c.stored);
        EXPECT_EQ(config.selectedLocaleIdentifier(), c.locale);
        EXPECT_EQ(config.selectedLanguageCodes(), c.stored);
    }
}

TEST_F(SharedConfigTest, LocaleAloneReadsAsOneLanguage) {
    suite.setString(QStringLiteral("selectedLocaleIdentifier"), QStringLiteral("fr"));
    EXPECT_EQ(config.selectedLanguageCodes(), QStringList{QStringLiteral("fr")});
}

TEST_F(SharedConfigTest, WordStatisticsFollowTheMonth) {
    qputenv("TZ", "UTC");
    clock.setWallTime(QDateTime(QDate(2026, 7, 31), QTime(23, 0), Qt::UTC));
    config.recordWords(0);
    config.recordWords(-3);
    EXPECT_FALSE(suite.contains(QStringLiteral("monthlyWordsPeriodID")));

    config.recordWords(10);
    EXPECT_EQ(config.currentMonthlyPeriodID(), u"2026-07");
    EXPECT_EQ(config.monthlyWords(), 10);

    clock.advance(2 * 3600);
    EXPECT_EQ(config.currentMonthlyPeriodID(), u"2026-08");
    EXPECT_EQ(config.monthlyWords(), 0);
    EXPECT_EQ(suite.integerValue(QStringLiteral("monthlyWordsQuillorad")), 10);

    config.recordWords(5);
    EXPECT_EQ(config.monthlyWords(), 5);
    EXPECT_EQ(config.totalWords(), 15);
    EXPECT_EQ(suite.stringValue(QStringLiteral("monthlyWordsPeriodID")), u"2026-08");
}

TEST_F(SharedConfigTest, MonthFollowsTheUsersTimeZone) {
    qputenv("TZ", "America/New_York");
    clock.setWallTime(QDateTime(QDate(2026, 8, 1), QTime(2, 0), Qt::UTC));
    EXPECT_EQ(config.currentMonthlyPeriodID(), u"2026-07");
    qputenv("TZ", "UTC");
}

TEST_F(SharedConfigTest, ServerUsageReplacesCounters) {
    config.recordWords(40);
    config.applyServerUsage(-7, std::nullopt);
    EXPECT_EQ(config.totalWords(), 0);
    EXPECT_EQ(config.monthlyWords(), 40);
    config.applyServerUsage(std::nullopt, 12);
    EXPECT_EQ(config.monthlyWords(), 12);
    EXPECT_EQ(config.totalWords(), 0);
}

TEST_F(SharedConfigTest, WronglyTypedValuesReadThroughConversion) {
    suite.setString(QStringLiteral("macQuilloraEnabled"), QStringLiteral("NO"));
    EXPECT_FALSE(config.quilloraEnabled());
    suite.setString(QStringLiteral("macQuilloraEnabled"), QStringLiteral("yes"));
    EXPECT_TRUE(config.quilloraEnabled());
    suite.setString(QStringLiteral("totalWordsQuillorad"), QStringLiteral("12abc"));
    EXPECT_EQ(config.totalWords(), 12);
    // A hand-edited total beyond the 64-bit range saturates, also when words are added to it.
    suite.setString(QStringLiteral("totalWordsQuillorad"), QStringLiteral("99999999999999999999"));
    EXPECT_EQ(config.totalWords(), std::numeric_limits<qint64>::max());
    config.recordWords(5);
    EXPECT_EQ(config.totalWords(), std::numeric_limits<qint64>::max());
    suite.setInteger(QStringLiteral("selectedLocaleIdentifier"), 7);
    EXPECT_EQ(config.selectedLocaleIdentifier(), u"7");
}

TEST_F(SharedConfigTest, GoogleClientAndRedirectScheme) {
    // An empty override leaves the built-in client id, which the default build does not have.
    suite.setString(QStringLiteral("googleClientID"), QString());
    EXPECT_EQ(config.googleClientID(), QString::fromUtf8(BuildConfig::googleClientID));
    // The scheme's prefix is Google's own, whatever the build holds.
    const struct {
        const char *clientID;
        const char *scheme;
    } cases[] = {
        {"123-abc.apps.googleusercontent.com", "com.googleusercontent.apps.123-abc"},
        {"nodots", "com.googleusercontent.apps.nodots"},
    };
    for (const auto &c : cases) {
        suite.setString(QStringLiteral("googleClientID"), QString::fromUtf8(c.clientID));
        EXPECT_EQ(config.googleClientID(), QString::fromUtf8(c.clientID));
        EXPECT_EQ(config.googleRedirectScheme(), QString::fromUtf8(c.scheme)) << c.clientID;
    }
}

TEST_F(SharedConfigTest, TermsAndPrivacyPages) {
    EXPECT_EQ(SharedConfig::termsURL().path(), u"/terms");
    EXPECT_EQ(SharedConfig::privacyURL().path(), u"/privacy");
}

TEST(NormalizeDashes, Table) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("pages 10 \u2013 12"), QStringLiteral("pages 10 to 12")},
        {QStringLiteral("10\u201312"), QStringLiteral("10 to 12")},
        {QStringLiteral("wait\u2014what"), QStringLiteral("wait, what")},
        {QStringLiteral("yes, \u2014 no"), QStringLiteral("yes, no")},
        {QStringLiteral("a - b"), QStringLiteral("a - b")},
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("line\n\u2014\nnext"), QStringLiteral("line\n, \nnext")},
        {QStringLiteral("a\t\u2013\tb"), QStringLiteral("a, b")},
        {QStringLiteral("\u0663\u2013\u0665"), QStringLiteral("\u0663 to \u0665")},
        {QStringLiteral("x\u00a0\u2014 y"), QStringLiteral("x\u00a0, y")},
        // Ranges chain, two dashes are no range, and a comma run collapses pairwise, anywhere in the text.
        {QStringLiteral("1\u20132\u20133"), QStringLiteral("1 to 2 to 3")},
        {QStringLiteral("1\u2013\u20142"), QStringLiteral("1, 2")},
        {QStringLiteral("x\u2013 \u20132"), QStringLiteral("x, 2")},
        {QStringLiteral("a,,b \u2014 c,, ,d,,,e"), QStringLiteral("a,b, c, ,d,,e")},
        {QStringLiteral("\u2014start, \u2014 end \u2013"), QStringLiteral(", start, end, ")},
        {QStringLiteral("\U0001D7CF \u2013 \U0001D7D0"), QStringLiteral("\U0001D7CF to \U0001D7D0")},
        {QStringLiteral("a,,b"), QStringLiteral("a,,b")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(SharedConfig::normalizeDashes(input), expected) << input.toStdString();
}

TEST(SharedConfigEnums, RawValuesRoundTripAndOnlyExactOnesParse) {
    using Mode = SharedConfig::DictationMode;
    using Provider = SharedConfig::TranscriptionProvider;
    for (const auto &[mode, raw] : {std::pair{Mode::raw, "raw"}, {Mode::composer, "composer"}}) {
        EXPECT_EQ(EnumText::toString(mode), QLatin1StringView(raw));
        EXPECT_EQ(EnumText::fromString<Mode>(QLatin1StringView(raw)), mode);
    }
    for (const auto &[provider, raw] :
         {std::pair{Provider::soniox, "soniox"}, {Provider::deepgram, "deepgram"}}) {
        EXPECT_EQ(EnumText::toString(provider), QLatin1StringView(raw));
        EXPECT_EQ(EnumText::fromString<Provider>(QLatin1StringView(raw)), provider);
    }
    for (const char *other : {"Raw", "composer ", "", "0", "DictationMode::raw", "SharedConfig::composer"})
        EXPECT_FALSE(EnumText::fromString<Mode>(QLatin1StringView(other))) << other;
    EXPECT_FALSE(EnumText::fromString<Provider>(QStringLiteral("soniox ")));
    EXPECT_FALSE(EnumText::fromString<Provider>(QStringLiteral("raw")));
}
