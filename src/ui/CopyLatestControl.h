// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class CopyLatestModel;
class MacActionButton;
class QLabel;
class QScrollArea;

// The latest-dictation card's content: the last delivered text, selectable, and the copy button.
class CopyLatestControl final : public QWidget {
    Q_OBJECT

public:
    explicit CopyLatestControl(CopyLatestModel &model, QWidget *parent = nullptr);

private:
    void refresh();

    CopyLatestModel &m_model;
    QScrollArea *m_scroll;
    QLabel *m_text;
    QLabel *m_placeholder;
    MacActionButton *m_button;
};
