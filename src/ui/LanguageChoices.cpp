// SPDX-License-Identifier: MIT
#include "ui/LanguageChoices.h"
#include "app/LanguageChoicesModel.h"
#include "ui/LanguageChoiceCard.h"
#include "ui/LanguagePickerSheet.h"

#include <QBoxLayout>

LanguageChoices::LanguageChoices(LanguageChoicesModel &model, bool stacked, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_automatic(new LanguageChoiceCard(stacked))
    , m_chosen(new LanguageChoiceCard(stacked)) {
    auto *layout = new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Each card spans the available width; side by side they keep their own heights, top-aligned.
    const Qt::Alignment alignment = stacked ? Qt::Alignment() : Qt::AlignTop;
    layout->addWidget(m_automatic, 1, alignment);
    layout->addWidget(m_chosen, 1, alignment);
    m_automatic->setObjectName(QStringLiteral("automaticLanguageCard"));
    m_chosen->setObjectName(QStringLiteral("chosenLanguageCard"));
    connect(m_automatic, &LanguageChoiceCard::activated, &m_model, &LanguageChoicesModel::chooseAutomatic);
    connect(m_chosen, &LanguageChoiceCard::activated, this, &LanguageChoices::showPicker);
    connect(&m_model, &LanguageChoicesModel::changed, this, &LanguageChoices::refresh);
    refresh();
}

LanguagePickerSheet *LanguageChoices::picker() const {
    return m_picker.data();
}

void LanguageChoices::showPicker() {
    if (m_picker)
        return;
    // A fresh sheet each time, with a copy of the choice taken now.
    m_picker = new LanguagePickerSheet(m_model.languages(), m_model.selectedLanguages(), this);
    connect(m_picker, &QDialog::accepted, this,
            [this, picker = m_picker] { m_model.applyLanguageSelection(picker->selection()); });
    m_picker->open();
}

void LanguageChoices::refresh() {
    m_automatic->setCard(m_model.card(LanguageChoicesModel::Option::automatic));
    m_chosen->setCard(m_model.card(LanguageChoicesModel::Option::chosen));
}
