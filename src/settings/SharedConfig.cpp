// SPDX-License-Identifier: MIT
#include "settings/SharedConfig.h"

#include "BuildConfig.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"

#include <QTimeZone>
#include <algorithm>
#include <limits>

namespace {

const QString multi = QStringLiteral("multi");

QUrl defaultBaseURL() {
    return QUrl(QString::fromUtf8(BuildConfig::defaultBaseURL));
}

// Installed-application client identifiers end in "apps.googleusercontent.com"; their redirect scheme is
// the identifier with its labels reversed.
const QString redirectSchemePrefix = QStringLiteral("com.googleusercontent.apps.");

QUrl websitePage(const QString &path) {
    QUrl url(QString::fromUtf8(BuildConfig::websiteURL));
    url.setPath(path);
    return url;
}

} // namespace

SharedConfig::SharedConfig(DefaultsStore &suite, const Clock &clock)
    : m_suite(suite)
    , m_clock(clock) {}

QUrl SharedConfig::backendBaseURL() const {
    const std::optional<QString> stored = m_suite.stringValue(SuiteKeys::backendBaseURL);
    if (!stored || stored->isEmpty())
        return defaultBaseURL();
    const QUrl override(*stored, QUrl::StrictMode);
    if (!override.isValid())
        return defaultBaseURL();
    if (override.host().isEmpty())
        return override;
    if (override.host().toLower() != QString::fromUtf8(BuildConfig::retiredBackendHost).toLower())
        return override;
    if (!override.path().isEmpty() && override.path() != u"/")
        return override;
    m_suite.removeObject(SuiteKeys::backendBaseURL);
    return defaultBaseURL();
}

QUrl SharedConfig::backendEndpoint(const QString &path) const {
    QUrl url = backendBaseURL();
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QString SharedConfig::selectedLocaleIdentifier() const {
    return m_suite.stringValue(SuiteKeys::selectedLocale).value_or(multi);
}

QStringList SharedConfig::selectedLanguageCodes() const {
    const std::optional<QStringList> codes = m_suite.stringListValue(SuiteKeys::selectedLanguageCodes);
    if (codes && !codes->isEmpty())
        return *codes;
    const QString locale = selectedLocaleIdentifier();
    return locale == multi ? QStringList{} : QStringList{locale};
}

void SharedConfig::setSelectedLanguageCodes(const QStringList &codes) const {
    QStringList chosen = codes;
    chosen.removeAll(multi);
    m_suite.setStringList(SuiteKeys::selectedLanguageCodes, chosen);
    m_suite.setString(SuiteKeys::selectedLocale, chosen.size() == 1 ? chosen.first() : multi);
}

bool SharedConfig::quilloraEnabled() const {
    return !m_suite.contains(SuiteKeys::quilloraEnabled) || m_suite.boolValue(SuiteKeys::quilloraEnabled);
}

void SharedConfig::setQuilloraEnabled(bool enabled) const {
    m_suite.setBool(SuiteKeys::quilloraEnabled, enabled);
}

QString SharedConfig::currentMonthlyPeriodID() const {
    const QDate today = m_clock.wallNow().toTimeZone(QTimeZone::systemTimeZone()).date();
    return QString::asprintf("%d-%02d", today.year(), today.month());
}

void SharedConfig::recordWords(qint64 count) const {
    if (count <= 0)
        return;
    const QString period = currentMonthlyPeriodID();
    const qint64 base = m_suite.stringValue(SuiteKeys::monthlyWordsPeriod) == period
                            ? m_suite.integerValue(SuiteKeys::monthlyWords)
                            : 0;
    // Counters may have been edited by hand up to the top of the range; they stay there.
    const auto plus = [count](qint64 counter) {
        qint64 sum = 0;
        return __builtin_add_overflow(counter, count, &sum) ? std::numeric_limits<qint64>::max() : sum;
    };
    // One write: the dictation's delivery waits for it.
    m_suite.setObjects(
        {{SuiteKeys::monthlyWords, QVariant(qlonglong(plus(base)))},
         {SuiteKeys::monthlyWordsPeriod, QVariant(period)},
         {SuiteKeys::totalWords, QVariant(qlonglong(plus(m_suite.integerValue(SuiteKeys::totalWords))))}});
}

qint64 SharedConfig::monthlyWords() const {
    const std::optional<QString> period = m_suite.stringValue(SuiteKeys::monthlyWordsPeriod);
    return period && *period == currentMonthlyPeriodID() ? m_suite.integerValue(SuiteKeys::monthlyWords) : 0;
}

qint64 SharedConfig::totalWords() const {
    return m_suite.integerValue(SuiteKeys::totalWords);
}

void SharedConfig::applyServerUsage(std::optional<qint64> total, std::optional<qint64> monthly) const {
    if (total)
        m_suite.setInteger(SuiteKeys::totalWords, std::max<qint64>(*total, 0));
    if (monthly) {
        m_suite.setString(SuiteKeys::monthlyWordsPeriod, currentMonthlyPeriodID());
        m_suite.setInteger(SuiteKeys::monthlyWords, std::max<qint64>(*monthly, 0));
    }
}

QString SharedConfig::googleClientID() const {
    const std::optional<QString> stored = m_suite.stringValue(SuiteKeys::googleClientID);
    return stored && !stored->isEmpty() ? *stored : QString::fromUtf8(BuildConfig::googleClientID);
}

QUrl SharedConfig::googleAuthorizationURL() const {
    const QUrl override(m_suite.stringValue(SuiteKeys::googleAuthorizationURL).value_or(QString()),
                        QUrl::StrictMode);
    if (override.isValid() && !override.isRelative() && !override.host().isEmpty())
        return override;
    return QUrl(QString::fromUtf8(BuildConfig::googleAuthorizationURL));
}

QString SharedConfig::googleRedirectScheme() const {
    const QStringList parts = googleClientID().split(u'.', Qt::SkipEmptyParts);
    return redirectSchemePrefix + (parts.isEmpty() ? QString() : parts.first());
}

QString SharedConfig::normalizeDashes(const QString &text) {
    const qsizetype dashes = std::count_if(
        text.cbegin(), text.cend(), [](QChar c) { return c.unicode() == 0x2013 || c.unicode() == 0x2014; });
    if (dashes == 0)
        return text;
    // One pass with the result of three whole-text replacements, in order: a dash between two digits
    // (spaces and tabs around it absorbed) becomes " to ", every other dash with its spaces and tabs
    // ", ", and then every comma, spaces or tabs, comma becomes one comma.
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto isDash = [](QChar c) { return c == QChar(0x2013) || c == QChar(0x2014); };
    // Any script's decimal digits, astral ones included.
    const auto digitEndingAt = [&](qsizetype end) {
        if (end <= 0)
            return false;
        const QChar last = text.at(end - 1);
        if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate())
            return QChar::isDigit(QChar::surrogateToUcs4(text.at(end - 2), last));
        return last.isDigit();
    };
    const auto digitStartingAt = [&](qsizetype start) {
        if (start >= text.size())
            return false;
        const QChar first = text.at(start);
        if (first.isHighSurrogate() && start + 1 < text.size() && text.at(start + 1).isLowSurrogate())
            return QChar::isDigit(QChar::surrogateToUcs4(first, text.at(start + 1)));
        return first.isDigit();
    };

    // A dash becomes at most four characters; the result is written through a pointer and cut to size.
    QString result(text.size() + 3 * dashes, Qt::Uninitialized);
    QChar *out = result.data();
    qsizetype written = 0;
    // The comma rule, applied to what the dash rules write: after a comma and blanks, a second comma
    // takes the blanks back and is dropped.
    qsizetype afterComma = -1;
    const auto put = [&](QChar c) {
        if (c == u',') {
            if (afterComma >= 0) {
                written = afterComma;
                afterComma = -1;
                return;
            }
            out[written++] = c;
            afterComma = written;
            return;
        }
        if (!isBlank(c))
            afterComma = -1;
        out[written++] = c;
    };

    const QChar *in = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        // Characters that no rule looks at are copied in runs: everything but dashes, commas and the
        // blanks before a dash (or after a comma, which the comma rule may take back).
        qsizetype plain = i;
        while (plain < size && !isDash(in[plain]) && in[plain] != u',') {
            if (!isBlank(in[plain])) {
                ++plain;
                continue;
            }
            if (plain == i && afterComma >= 0)
                break;
            qsizetype next = plain;
            while (next < size && isBlank(in[next]))
                ++next;
            if (next < size && isDash(in[next]))
                break;
            plain = next;
        }
        if (plain > i) {
            std::copy(in + i, in + plain, out + written);
            written += plain - i;
            afterComma = -1;
            i = plain;
            continue;
        }
        qsizetype dash = i;
        while (dash < size && isBlank(in[dash]))
            ++dash;
        if (dash == size || !isDash(in[dash])) {
            // No dash after these blanks (if any): copied as they are, and the character after them.
            const qsizetype end = std::min(size, std::max(dash, i + 1));
            for (; i < end; ++i)
                put(in[i]);
            continue;
        }
        qsizetype after = dash + 1;
        while (after < size && isBlank(in[after]))
            ++after;
        const bool range = digitEndingAt(i) && digitStartingAt(after);
        for (const QChar c : range ? QStringView(u" to ") : QStringView(u", "))
            put(c);
        i = after;
    }
    result.truncate(written);
    return result;
}

QUrl SharedConfig::websiteURL() {
    return QUrl(QString::fromUtf8(BuildConfig::websiteURL), QUrl::StrictMode);
}

QUrl SharedConfig::termsURL() {
    static const QUrl url = websitePage(QStringLiteral("/terms"));
    return url;
}

QUrl SharedConfig::privacyURL() {
    static const QUrl url = websitePage(QStringLiteral("/privacy"));
    return url;
}
