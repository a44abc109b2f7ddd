// SPDX-License-Identifier: MIT
#include "ui/LanguageStep.h"
#include "ui/LanguageChoices.h"
#include "ui/StepScaffold.h"

#include <QVBoxLayout>

// The choices widget is created here and handed to the scaffold as its content, so choices()
// returns the same widget the page shows.
LanguageStep::LanguageStep(LanguageChoicesModel &model, QWidget *parent)
    : QWidget(parent)
    , m_choices(new LanguageChoices(model, false)) {
    setObjectName(QStringLiteral("languageStep"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new StepScaffold(QStringLiteral("Language detection"),
                         QStringLiteral("Detect any language automatically, or choose the languages "
                                        "you speak for better accuracy."),
                         false, m_choices));
    // The stretch takes the spare height below the scaffold and keeps the scaffold at the top of
    // the page.
    layout->addStretch(1);
}
