// SPDX-License-Identifier: MIT
#include "ui/OnboardingPages.h"
#include "app/LanguageChoicesModel.h"
#include "app/PermissionsStepModel.h"
#include "app/SignInModel.h"
#include "settings/SharedConfig.h"
#include "ui/LanguageStep.h"
#include "ui/PermissionsStep.h"
#include "ui/PracticeStep.h"
#include "ui/SignInStep.h"

OnboardingPages::OnboardingPages(Environment environment)
    : m_env(std::move(environment)) {}

QWidget *OnboardingPages::create(OnboardingModel::Step step, OnboardingModel &model) const {
    // The configure and done steps share the practice page. Any step not listed returns null,
    // which leaves the page area empty.
    switch (step) {
    case OnboardingModel::Step::signIn:
        return signIn();
    case OnboardingModel::Step::permissions:
        return permissions();
    case OnboardingModel::Step::language:
        return language();
    case OnboardingModel::Step::configure:
    case OnboardingModel::Step::done:
        return practice(model);
    }
    return nullptr;
}

QWidget *OnboardingPages::signIn() const {
    // The sign-in model draws on the environment's services and the shared terms and privacy
    // links.
    return new SignInStep(new SignInModel({m_env.auth, m_env.session, m_env.writeConsent, m_env.workspace,
                                           SharedConfig::termsURL(), SharedConfig::privacyURL()}));
}

QWidget *OnboardingPages::permissions() const {
    // Inside onboarding the container's Continue moves on: the page has no way out of its own.
    auto *model = new PermissionsStepModel(
        m_env.permissions, m_env.clock, m_env.refreshPermissions, [] {}, false);
    auto *page = new PermissionsStep(*model);
    // Parenting the model to the page deletes the model along with the page.
    model->setParent(page);
    return page;
}

QWidget *OnboardingPages::language() const {
    // Each call returns a new model, so every language page gets its own. The page then becomes
    // the model's parent.
    LanguageChoicesModel *model = m_env.languageChoices();
    auto *page = new LanguageStep(*model);
    model->setParent(page);
    return page;
}

QWidget *OnboardingPages::practice(OnboardingModel &model) const {
    // Without a practice factory there is no page for these steps.
    if (!m_env.practice)
        return nullptr;
    auto *page = new PracticeStep(m_env.practice());
    // The page is the connection's context, so the connection ends when the page is deleted.
    // Calling follow() once sets the initial width before any change arrives.
    const auto follow = [page, &model] { page->setWide(model.practiceWide()); };
    QObject::connect(&model, &OnboardingModel::changed, page, follow);
    follow();
    return page;
}
