// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class DictationSettingsModel;
class MainWindowEvents;
class QAbstractButton;
class QPropertyAnimation;
class QPushButton;

// The dictation block of the dashboard's settings card: the hold-to-talk row and the collapsible
// "Dictation option" section with the mode tiles and the mode-switch row. It owns its model.
class DictationSettings final : public QWidget {
    Q_OBJECT

public:
    explicit DictationSettings(DictationSettingsModel *model, QWidget *parent = nullptr);

    bool sectionShown() const;

private:
    QWidget *makeOptionsGroup();
    QWidget *makeOptionsSection();
    QPushButton *makeTile(bool screenAware);
    void expandedChanged();
    void refreshMode();

    DictationSettingsModel *m_model;
    MainWindowEvents *m_windows;
    QAbstractButton *m_header = nullptr;
    QWidget *m_section = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    QPushButton *m_screenAwareTile = nullptr;
    QPushButton *m_speechTile = nullptr;
    bool m_closingWindow = false;
};
