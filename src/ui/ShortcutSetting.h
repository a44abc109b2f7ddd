// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class HotkeyRecorderButton;
class KeycapRow;
class QLabel;
class QToolButton;
class ShortcutSettingModel;

// One shortcut row of the dictation settings: its title and help, the keycaps (or "Not set"), the
// recorder and, for the mode switch, the remove button.
class ShortcutSetting final : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutSetting(ShortcutSettingModel &model, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    ShortcutSettingModel &m_model;
    KeycapRow *m_keycaps;
    QLabel *m_notSet;
    QToolButton *m_remove;
};
