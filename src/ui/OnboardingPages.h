// SPDX-License-Identifier: MIT
#pragma once

#include "app/OnboardingModel.h"

#include <functional>

class AuthManager;
class Clock;
class LanguageChoicesModel;
class MacPermissions;
class PracticeStepModel;
class QWidget;
class SessionService;
class Workspace;

// Builds the page of each onboarding step for the onboarding container.
class OnboardingPages final {
public:
    struct Environment {
        AuthManager &auth;
        SessionService &session;
        std::function<void(bool)> writeConsent;
        Workspace &workspace;
        // The permissions page: the grants, re-read through the coordinator once a second on `clock`.
        MacPermissions &permissions;
        Clock &clock;
        std::function<void()> refreshPermissions;
        // The language page: a new model of the coordinator's language choice, which the page owns.
        std::function<LanguageChoicesModel *()> languageChoices;
        // The practice page: a new model over the coordinator's dictation, which the page owns.
        std::function<PracticeStepModel *()> practice;
    };

    explicit OnboardingPages(Environment environment);

    QWidget *create(OnboardingModel::Step step, OnboardingModel &model) const;

private:
    QWidget *signIn() const;
    QWidget *permissions() const;
    QWidget *language() const;
    QWidget *practice(OnboardingModel &model) const;

    Environment m_env;
};
