// SPDX-License-Identifier: MIT
#pragma once

#include "app/SpeechLanguage.h"

#include <QDialog>
#include <QList>

class LanguagePickerModel;
class MacActionButton;
class MacInputField;
class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The modal sheet in which the user ticks the languages they speak. It works on a copy of the choice:
// "Done" (Return) accepts it, "Cancel", Escape and closing the window throw it away.
class LanguagePickerSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 412;
    static constexpr int sheetHeight = 520;

    LanguagePickerSheet(const QList<SpeechLanguage> &languages, const QStringList &selection,
                        QWidget *parent = nullptr);

    LanguagePickerModel &model() const { return *m_model; }
    // The working copy, to apply once accepted.
    QStringList selection() const;

private:
    void rebuildRows();
    void refreshRow(int row);
    void refreshSelection();

    LanguagePickerModel *m_model;
    MacInputField *m_search;
    QScrollArea *m_list;
    QVBoxLayout *m_rowsLayout;
    QList<QCheckBox *> m_rows;
    QWidget *m_empty;
    QLabel *m_count;
    MacActionButton *m_done;
};
