// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class Clock;
class DefaultsStore;

// Typed access to the application's persisted settings and word statistics in the shared suite.
// Holds no state: every read goes to the store, so values written elsewhere are seen at once.
class SharedConfig final {
public:
    enum class DictationMode { raw, composer };
    enum class TranscriptionProvider { soniox, deepgram };

    static std::optional<DictationMode> dictationModeFromString(const QString &raw);
    static QString toString(DictationMode mode);
    static std::optional<TranscriptionProvider> transcriptionProviderFromString(const QString &raw);
    static QString toString(TranscriptionProvider provider);

    static inline const QString suiteName = QStringLiteral("group.app.quillora.shared");

    SharedConfig(DefaultsStore &suite, const Clock &clock);

    QUrl backendBaseURL() const;
    // `path` (starting with "/") appended to the base URL's path, as a server endpoint.
    QUrl backendURL(const QString &path) const;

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

    static QString normalizeDashes(const QString &text);
    static QUrl termsURL();
    static QUrl privacyURL();

private:
    DefaultsStore &m_suite;
    const Clock &m_clock;
};
