// SPDX-License-Identifier: MIT
#include "app/SpeechLanguageCatalog.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

QStringList names(const QList<SpeechLanguage> &languages) {
    QStringList result;
    for (const SpeechLanguage &language : languages)
        result.append(language.displayName);
    return result;
}

// Whether `expected` appear in this order, one right after the other.
bool adjacent(const QStringList &all, const QStringList &expected) {
    // The slice from the first match must equal the whole run; if the first name is missing,
    // indexOf returns -1 and the result is false, and a slice cut short by the end of the list is
    // shorter and so unequal.
    const qsizetype first = all.indexOf(expected.first());
    return first >= 0 && all.mid(first, expected.size()) == expected;
}

} // namespace

// For each locale the catalog has 42 entries, starts with "multi" under the same English label in
// every locale tested, and sorts the other names by that locale's collation; each case checks
// three names that must be neighbours.
TEST(SpeechLanguageCatalogTest, NamesInTheUsersLanguageInItsOrder) {
    struct Case {
        const char *locale;
        QStringList run;
    };
    const Case cases[] = {
        {"C", {QStringLiteral("Arabic"), QStringLiteral("Bosnian"), QStringLiteral("Bulgarian")}},
        {"en_US", {QStringLiteral("Malay"), QStringLiteral("Norwegian"), QStringLiteral("Persian")}},
        // Umlauts sort with their base letter in German: "Dänisch" before "Deutsch".
        {"de_DE", {QStringLiteral("Dänisch"), QStringLiteral("Deutsch"), QStringLiteral("Englisch")}},
        {"de_DE",
         {QStringLiteral("Niederländisch"), QStringLiteral("Norwegisch"), QStringLiteral("Persisch")}},
        // French names are lower case and get a capital; accented letters sort in place.
        {"fr_FR", {QStringLiteral("Allemand"), QStringLiteral("Anglais"), QStringLiteral("Arabe")}},
        {"fr_FR", {QStringLiteral("Hébreu"), QStringLiteral("Hindi"), QStringLiteral("Hongrois")}},
        {"sv_SE", {QStringLiteral("Svenska"), QStringLiteral("Thailändska"), QStringLiteral("Tjeckiska")}},
    };
    for (const Case &c : cases) {
        const QList<SpeechLanguage> catalog = speechLanguageCatalog(QLocale(QString::fromLatin1(c.locale)));
        ASSERT_EQ(catalog.size(), 42) << c.locale;
        EXPECT_EQ(catalog.first(),
                  (SpeechLanguage{QStringLiteral("multi"), QStringLiteral("Detect any language")}));
        const QStringList all = names(catalog);
        EXPECT_TRUE(adjacent(all, c.run)) << c.locale << ": " << all.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(SpeechLanguageCatalogTest, EveryCodeOnceWithAName) {
    const QList<SpeechLanguage> catalog = speechLanguageCatalog(QLocale(QStringLiteral("de_DE")));
    QSet<QString> ids;
    for (const SpeechLanguage &language : catalog) {
        ids.insert(language.id);
        EXPECT_FALSE(language.displayName.isEmpty());
        // The first character must already be upper case, which covers the French names that are
        // lower case until capitalized.
        EXPECT_EQ(language.displayName.front(), language.displayName.front().toUpper())
            << language.id.toStdString();
    }
    // 42 distinct ids for 42 entries means no code appears twice.
    EXPECT_EQ(ids.size(), 42);
    const auto german = std::find_if(catalog.begin(), catalog.end(),
                                     [](const SpeechLanguage &l) { return l.id == QStringLiteral("de"); });
    ASSERT_NE(german, catalog.end());
    EXPECT_EQ(german->displayName, QStringLiteral("Deutsch"));
}

TEST(SpeechLanguageCatalogTest, UnknownCodeIsListedUnderItselfAndTiesKeepTheirOrder) {
    const QLocale english(QStringLiteral("en_US"));
    // With a custom list, "multi" still comes first; codes with no known name are listed under the
    // code with a capital first letter, so "qq" becomes "Qq" and both "zz" and "ZZ" become "Zz".
    const QList<SpeechLanguage> catalog =
        speechLanguageCatalog({QStringLiteral("ro"), QStringLiteral("qq"), QStringLiteral("pt"),
                               QStringLiteral("zz"), QStringLiteral("ZZ")},
                              english);
    EXPECT_EQ(names(catalog),
              (QStringList{QStringLiteral("Detect any language"), QStringLiteral("Portuguese"),
                           QStringLiteral("Qq"), QStringLiteral("Romanian"), QStringLiteral("Zz"),
                           QStringLiteral("Zz")}));
    // The two equal "Zz" names keep their input order, as the reversed list confirms.
    EXPECT_EQ(catalog[4].id, QStringLiteral("zz"));
    EXPECT_EQ(catalog[5].id, QStringLiteral("ZZ"));

    const QList<SpeechLanguage> reversed =
        speechLanguageCatalog({QStringLiteral("ZZ"), QStringLiteral("zz")}, english);
    EXPECT_EQ(reversed[1].id, QStringLiteral("ZZ"));
    EXPECT_EQ(reversed[2].id, QStringLiteral("zz"));
}
