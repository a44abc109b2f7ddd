// SPDX-License-Identifier: MIT
#include "SharedConfig.h"

#include <limits>

#include "BuildConfig.h"
#include "Clock.h"
#include "DefaultsStore.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Key names under which each setting is stored in the shared suite; renaming one leaves any value
// already stored under the old name unread.
const QString baseURLKey = QStringLiteral("quilloraBackendBaseURL");
const QString localeKey = QStringLiteral("selectedLocaleIdentifier");
const QString languageCodesKey = QStringLiteral("selectedLanguageCodes");
const QString quilloraEnabledKey = QStringLiteral("macQuilloraEnabled");
const QString periodKey = QStringLiteral("monthlyWordsPeriodID");
const QString monthlyWordsKey = QStringLiteral("monthlyWordsQuillorad");
const QString totalWordsKey = QStringLiteral("totalWordsQuillorad");
const QString googleClientIDKey = QStringLiteral("googleClientID");
// Stands for "no single language": it is the locale returned when none is stored, and it is
// stripped from language lists before they are saved.
const QString multi = QStringLiteral("multi");

QUrl defaultBaseURL() {
    return QUrl(QString::fromUtf8(BuildConfig::defaultBaseURL));
}

// Installed-application client identifiers end in this domain; their redirect scheme is the
// identifier with its labels reversed.
QString redirectSchemePrefix() {
    // Builds the prefix from the build-time client identifier. For labels x.y.z, the loop runs
    // from the last label down to index 1 and gives "z.y."; the first label is never included. An
    // identifier with fewer than two labels gives an empty prefix.
    const QStringList labels = QString::fromUtf8(BuildConfig::googleClientID).split(u'.', Qt::SkipEmptyParts);
    QString prefix;
    for (qsizetype i = labels.size() - 1; i >= 1; --i)
        prefix += labels[i] + u'.';
    return prefix;
}

QUrl websitePage(const QString &path) {
    QUrl url(QString::fromUtf8(BuildConfig::websiteURL));
    // setPath replaces whatever path the configured website URL already has.
    url.setPath(path);
    return url;
}

} // namespace

SharedConfig::SharedConfig(DefaultsStore &suite, const Clock &clock)
    : m_suite(suite)
    , m_clock(clock) {}

QUrl SharedConfig::backendBaseURL() const {
    const std::optional<QString> stored = m_suite.stringValue(baseURLKey);
    // A missing or empty override falls back to the build-time default.
    if (!stored || stored->isEmpty())
        return defaultBaseURL();
    // Strict parsing, so a malformed override is never used; it falls back to the default instead.
    const QUrl override(*stored, QUrl::StrictMode);
    if (!override.isValid())
        return defaultBaseURL();
    // An override without a host is returned as it stands, and is not compared with the retired
    // host.
    if (override.host().isEmpty())
        return override;
    // The host comparison ignores case. Any host other than the retired one is kept.
    if (override.host().toLower() != QString::fromUtf8(BuildConfig::retiredBackendHost).toLower())
        return override;
    // The retired host with a real path is still honoured; only its bare root is replaced.
    if (!override.path().isEmpty() && override.path() != u"/")
        return override;
    // Reading has a side effect here: the stored override is deleted, so later reads go straight
    // to the default. This works in a const method because m_suite is a reference.
    m_suite.removeObject(baseURLKey);
    return defaultBaseURL();
}

QString SharedConfig::selectedLocaleIdentifier() const {
    return m_suite.stringValue(localeKey).value_or(multi);
}

QStringList SharedConfig::selectedLanguageCodes() const {
    const std::optional<QStringList> codes = m_suite.stringListValue(languageCodesKey);
    // A stored non-empty list wins. Otherwise the list comes from the locale: "multi" gives an
    // empty list, and any other locale gives a one-element list.
    if (codes && !codes->isEmpty())
        return *codes;
    const QString locale = selectedLocaleIdentifier();
    return locale == multi ? QStringList{} : QStringList{locale};
}

void SharedConfig::setSelectedLanguageCodes(const QStringList &codes) const {
    QStringList chosen = codes;
    // Every "multi" entry is removed. The locale becomes the lone remaining code, or "multi" when
    // zero or several remain; for example, {"multi","de"} stores {"de"} and the locale "de".
    chosen.removeAll(multi);
    m_suite.setStringList(languageCodesKey, chosen);
    m_suite.setString(localeKey, chosen.size() == 1 ? chosen.first() : multi);
}

bool SharedConfig::quilloraEnabled() const {
    // An absent key means enabled; only an explicitly stored false disables.
    return !m_suite.contains(quilloraEnabledKey) || m_suite.boolValue(quilloraEnabledKey);
}

void SharedConfig::setQuilloraEnabled(bool enabled) const {
    m_suite.setBool(quilloraEnabledKey, enabled);
}

QString SharedConfig::currentMonthlyPeriodID() const {
    // Uses the wall clock in the system time zone, formatted as the year, a dash and the
    // zero-padded two-digit month.
    const QDate today = m_clock.wallNow().toTimeZone(QTimeZone::systemTimeZone()).date();
    return QString::asprintf("%d-%02d", today.year(), today.month());
}

void SharedConfig::recordWords(qint64 count) const {
    // Zero and negative counts are ignored, so this path never lowers a counter.
    if (count <= 0)
        return;
    const QString period = currentMonthlyPeriodID();
    // When the stored period differs from the current one, the monthly count starts again from 0.
    // The total is never reset.
    const qint64 base = m_suite.stringValue(periodKey) == period ? m_suite.integerValue(monthlyWordsKey) : 0;
    // Counters may have been edited by hand up to the top of the range; they stay there.
    const auto plus = [count](qint64 counter) {
        qint64 sum = 0;
        // The sum saturates at the qint64 maximum instead of wrapping. Since count is positive
        // here, only upward overflow can occur.
        return __builtin_add_overflow(counter, count, &sum) ? std::numeric_limits<qint64>::max() : sum;
    };
    m_suite.setInteger(monthlyWordsKey, plus(base));
    m_suite.setString(periodKey, period);
    m_suite.setInteger(totalWordsKey, plus(m_suite.integerValue(totalWordsKey)));
}

qint64 SharedConfig::monthlyWords() const {
    const std::optional<QString> period = m_suite.stringValue(periodKey);
    // A stale period reads as 0 without clearing the stored count; the next recordWords or
    // applyServerUsage overwrites it.
    return period && *period == currentMonthlyPeriodID() ? m_suite.integerValue(monthlyWordsKey) : 0;
}

qint64 SharedConfig::totalWords() const {
    return m_suite.integerValue(totalWordsKey);
}

void SharedConfig::applyServerUsage(std::optional<qint64> total, std::optional<qint64> monthly) const {
    // Server figures below zero are clamped to 0. Each figure is applied only when present,
    // independently of the other.
    if (total)
        m_suite.setInteger(totalWordsKey, std::max<qint64>(*total, 0));
    if (monthly) {
        // A monthly figure from the server is stamped with the current period, so it is taken as
        // this month's count.
        m_suite.setString(periodKey, currentMonthlyPeriodID());
        m_suite.setInteger(monthlyWordsKey, std::max<qint64>(*monthly, 0));
    }
}

QString SharedConfig::googleClientID() const {
    const std::optional<QString> stored = m_suite.stringValue(googleClientIDKey);
    // An empty stored client ID falls back to the build-time one.
    return stored && !stored->isEmpty() ? *stored : QString::fromUtf8(BuildConfig::googleClientID);
}

QString SharedConfig::googleRedirectScheme() const {
    const QStringList parts = googleClientID().split(u'.', Qt::SkipEmptyParts);
    // The prefix always comes from the build-time identifier, while the appended first label comes
    // from googleClientID(), which may be a stored override. An ID with no labels adds nothing.
    return redirectSchemePrefix() + (parts.isEmpty() ? QString() : parts.first());
}

QString SharedConfig::normalizeDashes(const QString &text) {
    // Fast path: text without an en or em dash is returned unchanged, and the expressions below
    // are never built.
    if (!text.contains(QChar(0x2014)) && !text.contains(QChar(0x2013)))
        return text;
    // \d follows Unicode digits, as the rule is meant for any script's numerals.
    static const QRegularExpression range(QStringLiteral("(?<=\\d)[ \\t]*[\\x{2013}\\x{2014}][ \\t]*(?=\\d)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression dash(QStringLiteral("[ \\t]*[\\x{2013}\\x{2014}][ \\t]*"));
    static const QRegularExpression doubleComma(QStringLiteral(",[ \\t]*,"));
    QString result = text;
    // The order matters. Dashes between digits first become " to " ("3–5" gives "3 to 5").
    // Remaining dashes, with their surrounding spaces and tabs, then become ", ". Finally a comma
    // doubled by that step collapses: "a, — b" gives "a,, b" and then "a, b".
    result.replace(range, QStringLiteral(" to "));
    result.replace(dash, QStringLiteral(", "));
    result.replace(doubleComma, QStringLiteral(","));
    return result;
}

QUrl SharedConfig::termsURL() {
    // Built once on first call; C++ makes initialising a function-local static thread-safe.
    static const QUrl url = websitePage(QStringLiteral("/terms"));
    return url;
}

QUrl SharedConfig::privacyURL() {
    static const QUrl url = websitePage(QStringLiteral("/privacy"));
    return url;
}
