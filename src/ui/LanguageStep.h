// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class LanguageChoices;
class LanguageChoicesModel;

// The onboarding page on which the user keeps automatic detection or chooses their languages.
class LanguageStep final : public QWidget {
    Q_OBJECT

public:
    explicit LanguageStep(LanguageChoicesModel &model, QWidget *parent = nullptr);

    LanguageChoices *choices() const { return m_choices; }

private:
    LanguageChoices *m_choices;
};
