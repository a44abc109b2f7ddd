// SPDX-License-Identifier: MIT
#include "app/OnboardingModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Step = OnboardingModel::Step;

// A pill as the header reads it: "✓ Sign in" when passed, "2 Language" otherwise; "*" marks the current one.
QStringList described(const QList<OnboardingModel::Pill> &pills) {
    QStringList texts;
    for (const auto &pill : pills)
        texts.append(OnboardingModel::headerText({pill}) + (pill.current ? QStringLiteral("*") : QString()));
    return texts;
}

} // namespace

TEST(OnboardingModelTest, PillsFollowTheStepAndTheGrants) {
    struct Case {
        Step current;
        bool mic;
        bool accessibility;
        QStringList pills;
    };
    const QList<Case> cases{
        {Step::signIn, false, false, {u"1 Sign in*"_qs, u"2 Access"_qs, u"3 Language"_qs, u"4 Try it"_qs}},
        // Both grants in before onboarding: Access is left out and the numbering closes up.
        {Step::signIn, true, true, {u"1 Sign in*"_qs, u"2 Language"_qs, u"3 Try it"_qs}},
        {Step::language, true, true, {u"✓ Sign in"_qs, u"2 Language*"_qs, u"3 Try it"_qs}},
        // ...except on the permissions page itself.
        {Step::permissions, true, true, {u"✓ Sign in"_qs, u"2 Access*"_qs, u"3 Language"_qs, u"4 Try it"_qs}},
        {Step::language, true, false, {u"✓ Sign in"_qs, u"✓ Access"_qs, u"3 Language*"_qs, u"4 Try it"_qs}},
        {Step::configure, false, true, {u"✓ Sign in"_qs, u"✓ Access"_qs, u"✓ Language"_qs, u"4 Try it*"_qs}},
        {Step::done, true, true, {u"✓ Sign in"_qs, u"✓ Language"_qs, u"✓ Try it"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(described(OnboardingModel::pills(c.current, c.mic, c.accessibility)), c.pills)
            << int(c.current) << c.mic << c.accessibility;
    EXPECT_EQ(OnboardingModel::headerText(OnboardingModel::pills(Step::language, true, true)),
              u"✓ Sign in, 2 Language, 3 Try it"_qs);
}

TEST(OnboardingModelTest, FooterButtonsByStepGrantsAndBusy) {
    struct Case {
        Step step;
        bool mic;
        bool accessibility;
        bool busy;
        bool footer;
        bool back;
        QString title;
        bool enabled;
    };
    const QString next = QStringLiteral("Continue");
    const QString finish = QStringLiteral("Go to dashboard");
    const QList<Case> cases{
        {Step::signIn, false, false, false, false, false, next, true},
        {Step::permissions, true, false, false, true, false, next, false},
        {Step::permissions, true, true, false, true, false, next, true},
        {Step::permissions, true, true, true, true, false, next, false},
        {Step::language, false, true, false, true, true, next, true},
        {Step::language, true, true, false, true, false, next, true},
        {Step::configure, true, true, false, true, true, finish, true},
        {Step::configure, true, true, true, true, true, finish, false},
        {Step::done, true, true, false, false, false, next, true},
    };
    for (const Case &c : cases) {
        OnboardingModel model;
        model.setStep(c.step);
        model.setPermissions(c.mic, c.accessibility);
        model.setBusy(c.busy);
        const auto where = testing::Message() << int(c.step) << c.mic << c.accessibility << c.busy;
        EXPECT_EQ(model.footerVisible(), c.footer) << where;
        EXPECT_EQ(model.backVisible(), c.back) << where;
        EXPECT_EQ(model.continueTitle(), c.title) << where;
        EXPECT_EQ(model.continueEnabled(), c.enabled) << where;
    }
}

TEST(OnboardingModelTest, ButtonsAskTheCoordinator) {
    OnboardingModel model;
    QSignalSpy back(&model, &OnboardingModel::backRequested);
    QSignalSpy advance(&model, &OnboardingModel::advanceRequested);
    QSignalSpy finish(&model, &OnboardingModel::finishRequested);
    model.setStep(Step::language);
    model.continueForward();
    model.goBack();
    model.setStep(Step::configure);
    model.continueForward();
    EXPECT_EQ(advance.count(), 1);
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(finish.count(), 1);
    EXPECT_EQ(model.step(), Step::configure) << "the model never moves by itself";
}

TEST(OnboardingModelTest, ColumnWidthAndPracticeLayout) {
    OnboardingModel model;
    QSignalSpy changed(&model, &OnboardingModel::changed);
    EXPECT_EQ(model.columnMaximumWidth(), 604);
    model.setStep(Step::configure);
    EXPECT_TRUE(model.usesWideLayout());
    EXPECT_EQ(model.columnMaximumWidth(), 984);
    EXPECT_EQ(model.continueMinimumLabelWidth(), 158);

    changed.clear();
    model.setOfferedWidth(799);
    EXPECT_FALSE(model.practiceWide());
    model.setOfferedWidth(800);
    EXPECT_TRUE(model.practiceWide());
    model.setOfferedWidth(1200);
    EXPECT_EQ(changed.count(), 1) << "only a change of layout is announced";
}
