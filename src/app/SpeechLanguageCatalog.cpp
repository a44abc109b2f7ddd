// SPDX-License-Identifier: MIT
#include "app/SpeechLanguageCatalog.h"

#include <QCollator>

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

// Lowercase language codes offered by default. Their order here only breaks ties between names
// that collate equal.
const QStringList offeredCodes = {
    QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de"),
    QStringLiteral("it"), QStringLiteral("pt"), QStringLiteral("nl"), QStringLiteral("hi"),
    QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh"), QStringLiteral("ru"),
    QStringLiteral("uk"), QStringLiteral("pl"), QStringLiteral("sv"), QStringLiteral("da"),
    QStringLiteral("no"), QStringLiteral("fi"), QStringLiteral("tr"), QStringLiteral("id"),
    QStringLiteral("el"), QStringLiteral("cs"), QStringLiteral("ro"), QStringLiteral("hu"),
    QStringLiteral("sk"), QStringLiteral("sl"), QStringLiteral("bg"), QStringLiteral("ca"),
    QStringLiteral("ms"), QStringLiteral("vi"), QStringLiteral("th"), QStringLiteral("hr"),
    QStringLiteral("sr"), QStringLiteral("bs"), QStringLiteral("mk"), QStringLiteral("et"),
    QStringLiteral("lv"), QStringLiteral("lt"), QStringLiteral("ar"), QStringLiteral("he"),
    QStringLiteral("fa"),
};

// Qt's C locale is ICU's English.
icu::Locale icuLocale(const QLocale &locale) {
    // The C locale has no language tag that ICU can name languages in, so it maps to English.
    if (locale.language() == QLocale::C)
        return icu::Locale::getEnglish();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // A tag that ICU cannot parse also falls back to English.
    return U_SUCCESS(status) ? result : icu::Locale::getEnglish();
}

// The language's name in the user's language; ICU answers with the code itself when it has none.
QString localizedName(const QString &code, const icu::Locale &displayLocale) {
    icu::UnicodeString name;
    icu::Locale(code.toLatin1().constData()).getDisplayLanguage(displayLocale, name);
    // ICU strings are UTF-16, so the buffer is read as QChar, with the length counted in code
    // units.
    const QString text(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
    return text.isEmpty() ? code : text;
}

// Full case mapping of the first code point ("ß" becomes "SS"); the rest stays as it is.
QString capitalizedFirst(const QString &text) {
    if (text.isEmpty())
        return text;
    // A surrogate pair is upper-cased as one code point. A lone high surrogate at the end is taken
    // alone.
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(firstLength).toUpper() + text.mid(firstLength);
}

} // namespace

QList<SpeechLanguage> speechLanguageCatalog(const QLocale &locale) {
    return speechLanguageCatalog(offeredCodes, locale);
}

QList<SpeechLanguage> speechLanguageCatalog(const QStringList &codes, const QLocale &locale) {
    const icu::Locale displayLocale = icuLocale(locale);
    QList<SpeechLanguage> languages;
    // The extra slot is for the detection entry prepended after sorting.
    languages.reserve(codes.size() + 1);
    for (const QString &code : codes)
        languages.append(SpeechLanguage{code, capitalizedFirst(localizedName(code, displayLocale))});

    QCollator collator(locale);
    // Case is ignored, so names that differ only in letter case sort by the given code order.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps the given code order for names that compare equal, for example when ICU
    // falls back to the codes themselves.
    std::stable_sort(languages.begin(), languages.end(),
                     [&](const SpeechLanguage &a, const SpeechLanguage &b) {
                         return collator.compare(a.displayName, b.displayName) < 0;
                     });
    // This is added after sorting so the detection entry always comes first and stays in English.
    languages.prepend(SpeechLanguage{QStringLiteral("multi"), QStringLiteral("Detect any language")});
    return languages;
}
