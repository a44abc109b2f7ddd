// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class LanguageChoiceCard;
class LanguageChoicesModel;
class LanguagePickerSheet;

// "Detect automatically" or "Select language": the two option cards, side by side or stacked, and
// the language picker that the second one opens. Used by onboarding and by the dashboard.
class LanguageChoices final : public QWidget {
    Q_OBJECT

public:
    LanguageChoices(LanguageChoicesModel &model, bool stacked, QWidget *parent = nullptr);

    // The open picker, if any.
    LanguagePickerSheet *picker() const;

public slots:
    void showPicker();

private:
    void refresh();

    LanguageChoicesModel &m_model;
    LanguageChoiceCard *m_automatic;
    LanguageChoiceCard *m_chosen;
    QPointer<LanguagePickerSheet> m_picker;
};
