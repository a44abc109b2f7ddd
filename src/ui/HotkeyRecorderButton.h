// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class HotkeyRecorder;
class MacActionButton;
class QLabel;
class QPushButton;

// The record button of one shortcut, the optional fn/Globe button and the refusal under them. Going
// off screen ends a recording.
class HotkeyRecorderButton final : public QWidget {
    Q_OBJECT

public:
    explicit HotkeyRecorderButton(HotkeyRecorder &recorder, QWidget *parent = nullptr);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    HotkeyRecorder &m_recorder;
    MacActionButton *m_record;
    QPushButton *m_globe = nullptr;
    QLabel *m_message;
};
