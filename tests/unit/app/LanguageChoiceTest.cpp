// SPDX-License-Identifier: MIT
#include "FakeDefaultsStore.h"
#include "VirtualClock.h"
#include "app/LanguageChoicesModel.h"
#include "app/LanguagePickerModel.h"
#include "settings/SharedConfig.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Option = LanguageChoicesModel::Option;

const QList<SpeechLanguage> catalogue{
    {QStringLiteral("zh"), QStringLiteral("Chinese")},    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("de"), QStringLiteral("German")},
    {QStringLiteral("pt"), QStringLiteral("Portuguese")}, {QStringLiteral("es"), QStringLiteral("Spanish")},
};

QStringList ids(const QList<SpeechLanguage> &languages) {
    QStringList list;
    for (const SpeechLanguage &language : languages)
        list.append(language.id);
    return list;
}

class LanguageChoicesTest : public ::testing::Test {
protected:
    FakeDefaultsStore suite;
    VirtualClock clock;
    SharedConfig config{suite, clock};
};

TEST_F(LanguageChoicesTest, CardsFollowTheSelection) {
    struct Case {
        QStringList selected;
        bool automatic;
        QString value;
    };
    const Case cases[] = {
        {{}, true, QStringLiteral("Choose one or more")},
        {{QStringLiteral("fr"), QStringLiteral("en")}, false, QStringLiteral("English, French")},
        // A stored code the catalogue does not know still counts as a choice, without a name.
        {{QStringLiteral("xx")}, false, QStringLiteral("Choose one or more")},
        {{QStringLiteral("xx"), QStringLiteral("de")}, false, QStringLiteral("German")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.join(u',').toStdString());
        LanguageChoicesModel model(catalogue, c.selected, config);
        const LanguageChoicesModel::Card automatic = model.card(Option::automatic);
        const LanguageChoicesModel::Card chosen = model.card(Option::chosen);
        EXPECT_EQ(automatic.selected, c.automatic);
        EXPECT_EQ(chosen.selected, !c.automatic);
        EXPECT_EQ(chosen.value, c.value);
        EXPECT_EQ(chosen.accessibleName(),
                  QStringLiteral("Select language, For better accuracy., ") + c.value);
    }
    LanguageChoicesModel model(catalogue, {}, config);
    EXPECT_EQ(model.card(Option::automatic).accessibleName(),
              QStringLiteral("Detect automatically, Any language, no setup., All languages"));
}

TEST_F(LanguageChoicesTest, ChoicesAreStoredAndAnnounced) {
    LanguageChoicesModel model(catalogue, {}, config);
    QSignalSpy edits(&model, &LanguageChoicesModel::selectedLanguagesEdited);
    QSignalSpy changes(&model, &LanguageChoicesModel::changed);

    model.applyLanguageSelection({QStringLiteral("fr"), QStringLiteral("en")});
    EXPECT_EQ(config.selectedLanguageCodes(), (QStringList{QStringLiteral("fr"), QStringLiteral("en")}));
    EXPECT_EQ(config.selectedLocaleIdentifier(), QStringLiteral("multi"));
    EXPECT_EQ(model.selectedNames(), QStringLiteral("English, French"));
    ASSERT_EQ(edits.size(), 1);

    model.applyLanguageSelection({QStringLiteral("de")});
    EXPECT_EQ(config.selectedLocaleIdentifier(), QStringLiteral("de"));

    model.chooseAutomatic();
    EXPECT_TRUE(model.automaticSelected());
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
    EXPECT_EQ(config.selectedLocaleIdentifier(), QStringLiteral("multi"));
    EXPECT_EQ(edits.last().first().toStringList(), QStringList());
    EXPECT_EQ(changes.size(), 3);

    // The coordinator's own changes are mirrored without being stored or announced again.
    model.setSelectedLanguages({QStringLiteral("es")});
    EXPECT_EQ(model.card(Option::chosen).value, QStringLiteral("Spanish"));
    EXPECT_EQ(edits.size(), 3);
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
}

TEST(LanguagePickerModelTest, FilterByNameThenCode) {
    struct Case {
        QString query;
        QStringList expected;
    };
    const Case cases[] = {
        {QString(), ids(catalogue)},
        {QStringLiteral("fr"), {QStringLiteral("fr")}},
        {QStringLiteral("FRE"), {QStringLiteral("fr")}},
        // "pt" is in no English name, only in a code.
        {QStringLiteral("pt"), {QStringLiteral("pt")}},
        {QStringLiteral("an"), {QStringLiteral("de"), QStringLiteral("es")}},
        {QStringLiteral("e"), ids(catalogue)},
        // Blanks are part of the query.
        {QStringLiteral(" french"), {}},
        {QStringLiteral("klingon"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(ids(LanguagePickerModel::filteredLanguages(catalogue, c.query)), c.expected);
    }
}

TEST(LanguagePickerModelTest, CountCoversTheWholeSelection) {
    LanguagePickerModel model(catalogue, {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.data(model.index(1), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("3 selected"));

    model.setQuery(QStringLiteral("fre"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("French"));
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("3 selected"));

    QSignalSpy rowChanges(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(rowChanges.size(), 1);
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("2 selected"));
    // A hidden language is changed without touching the shown rows.
    model.setSelected(QStringLiteral("es"), true);
    EXPECT_EQ(rowChanges.size(), 1);
    EXPECT_EQ(model.selection(),
              (QStringList{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es")}));

    model.setQuery(QStringLiteral("nothing like it"));
    EXPECT_TRUE(model.isEmptyResult());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("3 selected"));
}

TEST(LanguagePickerModelTest, EmptySelectionCannotBeApplied) {
    LanguagePickerModel model(catalogue, {QStringLiteral("de")});
    QSignalSpy selectionChanges(&model, &LanguagePickerModel::selectionChanged);
    EXPECT_TRUE(model.canApply());
    model.setSelected(QStringLiteral("de"), false);
    EXPECT_FALSE(model.canApply());
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("0 selected"));
    EXPECT_EQ(selectionChanges.size(), 1);
}

TEST(LanguagePickerModelTest, UnknownStoredCodesAreKept) {
    LanguagePickerModel model(catalogue, {QStringLiteral("xx"), QStringLiteral("en")});
    EXPECT_EQ(model.selectedCountText(), QStringLiteral("2 selected"));
    model.setSelected(QStringLiteral("fr"), true);
    EXPECT_EQ(model.selection(),
              (QStringList{QStringLiteral("xx"), QStringLiteral("en"), QStringLiteral("fr")}));
}

} // namespace
