// SPDX-License-Identifier: MIT
#include "OnboardingPages.h"
#include "SharedConfig.h"
#include "SignInModel.h"
#include "SignInStep.h"

OnboardingPages::OnboardingPages(Environment environment)
    : m_env(std::move(environment)) {}

QWidget *OnboardingPages::create(OnboardingModel::Step step, OnboardingModel &) const {
    switch (step) {
    case OnboardingModel::Step::signIn:
        return signIn();
    case OnboardingModel::Step::permissions:
    case OnboardingModel::Step::language:
    case OnboardingModel::Step::configure:
    case OnboardingModel::Step::done:
        break;
    }
    return nullptr;
}

QWidget *OnboardingPages::signIn() const {
    return new SignInStep(new SignInModel({m_env.auth, m_env.session, m_env.writeConsent, m_env.workspace,
                                           SharedConfig::termsURL(), SharedConfig::privacyURL()}));
}
