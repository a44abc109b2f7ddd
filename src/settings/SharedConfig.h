// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class Clock;
class DefaultsStore;

// Typed access to the application's persisted settings and word statistics in the shared suite.
// Holds no state: every read goes to the store, so values written elsewhere are seen at once.
// The enumerations' raw values are their case names, converted with EnumText.
class SharedConfig final {
    Q_GADGET

public:
    enum class DictationMode { raw, composer };
    Q_ENUM(DictationMode)
    enum class TranscriptionProvider { soniox, deepgram };
    Q_ENUM(TranscriptionProvider)

    static inline const QString suiteName = QStringLiteral("group.app.quillora.shared");

    SharedConfig(DefaultsStore &suite, const Clock &clock);

    QUrl backendBaseURL() const;
    // The base URL with `path` (starting with "/") appended to its own path.
    QUrl backendEndpoint(const QString &path) const;

    QString selectedLocaleIdentifier() const;
    QStringList selectedLanguageCodes() const;
    void setSelectedLanguageCodes(const QStringList &codes) const;

    bool quilloraEnabled() const;
    void setQuilloraEnabled(bool enabled) const;

    QString currentMonthlyPeriodID() const;
    void recordWords(qint64 count) const;
    qint64 monthlyWords() const;
    qint64 totalWords() const;
    void applyServerUsage(std::optional<qint64> total, std::optional<qint64> monthly) const;

    QString googleClientID() const;
    QString googleRedirectScheme() const;
    // Google's OAuth 2.0 authorization endpoint; the suite's "googleAuthorizationURL" (set from outside,
    // for tests) takes its place when it is an absolute URL.
    QUrl googleAuthorizationURL() const;

    static QString normalizeDashes(const QString &text);
    // The product's web site, as the build configures it; invalid when that does not parse.
    static QUrl websiteURL();
    static QUrl termsURL();
    static QUrl privacyURL();

private:
    DefaultsStore &m_suite;
    const Clock &m_clock;
};
