// SPDX-License-Identifier: MIT
#include "FakeAccessibilityTrust.h"
#include "FakeDefaultsStore.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeWorkspace.h"
#include "SignInRig.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "app/LanguageChoicesModel.h"
#include "app/LanguagePickerModel.h"
#include "app/OnboardingModel.h"
#include "app/PermissionsStepModel.h"
#include "dictation/MacPermissions.h"
#include "settings/SharedConfig.h"
#include "ui/LanguageChoiceCard.h"
#include "ui/LanguageChoices.h"
#include "ui/LanguagePickerSheet.h"
#include "ui/LanguageStep.h"
#include "ui/MacActionButton.h"
#include "ui/OnboardingPages.h"
#include "ui/PermissionsStep.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Status = MicrophoneAuthorization::Status;

// The widget that assistive technology reads as `name`: its accessible name, or else its text.
template <typename T> T *named(QWidget &root, const QString &name) {
    for (T *widget : root.findChildren<T *>()) {
        const QString read = widget->accessibleName().isEmpty() ? widget->property("text").toString()
                                                                : widget->accessibleName();
        if (read == name)
            return widget;
    }
    return nullptr;
}

const QString pathHelp = QStringLiteral("Grant switches on desktop accessibility (AT-SPI) in an X11 session. "
                                        "Your desktop's own switch is in GNOME "
                                        "Settings › Accessibility or KDE System Settings › Accessibility.");

bool shown(QWidget *widget) {
    return widget && widget->isVisibleTo(widget->window());
}

class PermissionsStepViewTest : public ::testing::Test {
protected:
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    VirtualClock clock;
    MacPermissions permissions{microphone, trust, workspace, BundleInfo{}};
    int refreshes = 0;
    int continues = 0;
    PermissionsStepModel model{permissions, clock,
                               [this] {
                                   ++refreshes;
                                   permissions.refreshPermissions();
                               },
                               [this] { ++continues; }, true};
};

TEST_F(PermissionsStepViewTest, FollowsTheFlagsWhileShown) {
    microphone.currentStatus = Status::Authorized;
    trust.trusted = false;
    PermissionsStep page(model);
    page.show();
    ASSERT_TRUE(model.isShown());
    ASSERT_TRUE(named<QLabel>(page, QStringLiteral("Restore access")));
    auto *proceed = named<MacActionButton>(page, QStringLiteral("Continue to dashboard"));
    ASSERT_TRUE(proceed);
    EXPECT_FALSE(proceed->isEnabled());
    auto grants = page.findChildren<MacActionButton *>();
    const auto visibleGrants = std::count_if(grants.cbegin(), grants.cend(), [](MacActionButton *button) {
        return button->text() == QStringLiteral("Grant") && shown(button);
    });
    EXPECT_EQ(visibleGrants, 1);
    EXPECT_TRUE(shown(named<QLabel>(page, pathHelp)));

    trust.trusted = true;
    clock.advance(PermissionsStepModel::refreshInterval);
    EXPECT_TRUE(proceed->isEnabled());
    EXPECT_FALSE(shown(named<MacActionButton>(page, QStringLiteral("Re-check permissions"))));
    QTest::mouseClick(proceed, Qt::LeftButton);
    EXPECT_EQ(continues, 1);

    page.hide();
    EXPECT_FALSE(model.isShown());
    const int before = refreshes;
    clock.advance(5);
    EXPECT_EQ(refreshes, before);
}

TEST_F(PermissionsStepViewTest, HelpBlockWithoutThePathWhenOnlyTheMicrophoneIsMissing) {
    microphone.currentStatus = Status::Denied;
    trust.trusted = true;
    PermissionsStepModel onboarding{permissions, clock, [this] { permissions.refreshPermissions(); }, [] {},
                                    false};
    PermissionsStep page(onboarding);
    page.show();
    EXPECT_FALSE(named<MacActionButton>(page, QStringLiteral("Continue to dashboard")));
    EXPECT_TRUE(shown(
        named<QLabel>(page, QStringLiteral("After granting, or switching accessibility on in your desktop's "
                                           "settings, click Re-check below."))));
    EXPECT_FALSE(shown(named<QLabel>(page, pathHelp)));
    EXPECT_TRUE(shown(named<MacActionButton>(page, QStringLiteral("Re-check permissions"))));
}

const QList<SpeechLanguage> catalogue{
    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("fr"), QStringLiteral("French")},
    {QStringLiteral("de"), QStringLiteral("German")},
};

TEST_F(PermissionsStepViewTest, OnboardingPagesOwnTheirModels) {
    SignInRig rig;
    int choiceModels = 0;
    OnboardingPages pages({rig.auth,
                           *rig.session,
                           rig.consentWriter(),
                           rig.workspace,
                           permissions,
                           clock,
                           [this] { permissions.refreshPermissions(); },
                           [&] {
                               ++choiceModels;
                               return new LanguageChoicesModel(catalogue, {}, rig.config);
                           },
                           {}});
    OnboardingModel onboarding;

    // Inside onboarding the permissions page brings no button of its own.
    std::unique_ptr<QWidget> permissionsPage(pages.create(OnboardingModel::Step::permissions, onboarding));
    ASSERT_TRUE(permissionsPage);
    EXPECT_TRUE(named<QLabel>(*permissionsPage, QStringLiteral("Give your voice access")));
    EXPECT_FALSE(named<MacActionButton>(*permissionsPage, QStringLiteral("Continue to dashboard")));
    EXPECT_TRUE(permissionsPage->findChild<PermissionsStepModel *>());

    std::unique_ptr<QWidget> languagePage(pages.create(OnboardingModel::Step::language, onboarding));
    ASSERT_TRUE(qobject_cast<LanguageStep *>(languagePage.get()));
    EXPECT_EQ(choiceModels, 1);
    EXPECT_TRUE(languagePage->findChild<LanguageChoicesModel *>());
}

class LanguageChoicesViewTest : public ::testing::Test {
protected:
    FakeDefaultsStore suite;
    VirtualClock clock;
    SharedConfig config{suite, clock};
    LanguageChoicesModel model{catalogue, {}, config};
    LanguageChoices choices{model, false};

    LanguageChoiceCard *card(const char *name) {
        return choices.findChild<LanguageChoiceCard *>(QLatin1String(name));
    }

    LanguagePickerSheet *openPicker() {
        QTest::mouseClick(card("chosenLanguageCard"), Qt::LeftButton);
        return choices.picker();
    }

    QCheckBox *row(LanguagePickerSheet &picker, const QString &name) {
        return named<QCheckBox>(picker, name);
    }
};

TEST_F(LanguageChoicesViewTest, CardsReadAsOneCheckedElement) {
    choices.show();
    LanguageChoiceCard *automatic = card("automaticLanguageCard");
    LanguageChoiceCard *chosen = card("chosenLanguageCard");
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(chosen->isChecked());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(chosen);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Select language, For better accuracy., Choose one or more"));

    model.setSelectedLanguages({QStringLiteral("fr"), QStringLiteral("en")});
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Select language, For better accuracy., English, French"));
    EXPECT_GE(automatic->height(), LanguageChoiceCard::sideBySideMinimumHeight);

    // Clicking the automatic card clears at once; clicking a card never ticks it by itself.
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_TRUE(config.selectedLanguageCodes().isEmpty());
    QTest::mouseClick(chosen, Qt::LeftButton);
    EXPECT_FALSE(chosen->isChecked());
    ASSERT_TRUE(choices.picker());
    choices.picker()->reject();
    EXPECT_TRUE(waitUntil([&] { return !choices.picker(); }));

    // The "Toggle" action of assistive technology acts as a click.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(chosen->isChecked());
    ASSERT_TRUE(choices.picker());
    choices.picker()->reject();
}

TEST_F(LanguageChoicesViewTest, PickerAppliesOnlyOnDone) {
    choices.show();
    LanguagePickerSheet *picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isModal());
    EXPECT_EQ(picker->size(), QSize(LanguagePickerSheet::sheetWidth, LanguagePickerSheet::sheetHeight));
    auto *done = named<MacActionButton>(*picker, QStringLiteral("Done"));
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->isEnabled());
    // Return with nothing ticked does nothing.
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(picker->isVisible());

    row(*picker, QStringLiteral("French"))->click();
    row(*picker, QStringLiteral("English"))->click();
    EXPECT_EQ(named<QLabel>(*picker, QStringLiteral("2 selected"))->text(), QStringLiteral("2 selected"));
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !choices.picker(); }));
    EXPECT_EQ(config.selectedLanguageCodes(), (QStringList{QStringLiteral("fr"), QStringLiteral("en")}));
    EXPECT_EQ(config.selectedLocaleIdentifier(), QStringLiteral("multi"));
    EXPECT_EQ(card("chosenLanguageCard")->accessibleName(),
              QStringLiteral("Select language, For better accuracy., English, French"));
}

TEST_F(LanguageChoicesViewTest, EscapeAndCloseThrowTheCopyAway) {
    model.setSelectedLanguages({QStringLiteral("de")});
    choices.show();
    for (const bool byClose : {false, true}) {
        LanguagePickerSheet *picker = openPicker();
        ASSERT_TRUE(picker);
        EXPECT_TRUE(row(*picker, QStringLiteral("German"))->isChecked());
        row(*picker, QStringLiteral("English"))->click();
        if (byClose)
            picker->close();
        else
            QTest::keyClick(picker, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !choices.picker(); }));
        EXPECT_EQ(model.selectedLanguages(), QStringList{QStringLiteral("de")});
        EXPECT_FALSE(suite.contains(QStringLiteral("selectedLanguageCodes")));
    }
}

TEST_F(LanguageChoicesViewTest, SearchShowsItsEmptyMessage) {
    choices.show();
    LanguagePickerSheet *picker = openPicker();
    ASSERT_TRUE(picker);
    auto *search = named<QLineEdit>(*picker, QStringLiteral("Search languages"));
    ASSERT_TRUE(search);
    QTest::keyClicks(search, QStringLiteral("fre"));
    EXPECT_TRUE(waitUntil([&] { return shown(row(*picker, QStringLiteral("French"))); }));
    EXPECT_FALSE(row(*picker, QStringLiteral("German")));
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_TRUE(waitUntil([&] {
        return shown(named<QLabel>(*picker, QStringLiteral("No languages found. Try another search.")));
    }));
    EXPECT_FALSE(shown(picker->findChild<QWidget *>(QStringLiteral("languageList"))));
    picker->reject();
}

} // namespace
