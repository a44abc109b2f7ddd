// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The layer holding the placeholder and the editor. While the card is busy it stays drawn, dimmed,
// but assistive technology must not offer it: it reports itself invisible and without children.
class TranscriptLayer final : public QWidget {
    Q_OBJECT

public:
    explicit TranscriptLayer(QWidget *parent = nullptr);

    bool isHiddenFromAccessibility() const { return m_hiddenFromAccessibility; }
    void setHiddenFromAccessibility(bool hidden);

private:
    bool m_hiddenFromAccessibility = false;
};
