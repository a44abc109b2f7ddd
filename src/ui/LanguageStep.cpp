// SPDX-License-Identifier: MIT
#include "LanguageStep.h"
#include "LanguageChoices.h"
#include "StepTexts.h"

#include <QLabel>

#include <QVBoxLayout>

LanguageStep::LanguageStep(LanguageChoicesModel &model, QWidget *parent)
    : QWidget(parent)
    , m_choices(new LanguageChoices(model, false)) {
    setObjectName(QStringLiteral("languageStep"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(28);
    layout->addWidget(StepTexts::label(QStringLiteral("Language detection"), StepTexts::Style::headline));
    layout->addWidget(
        StepTexts::label(QStringLiteral("Detect any language automatically, or choose the languages "
                                        "you speak for better accuracy."),
                         StepTexts::Style::body));
    layout->addWidget(m_choices);
    layout->addStretch(1);
}
