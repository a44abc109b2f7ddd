// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QVBoxLayout;

// A white card with a hairline border and a soft shadow; its content fills the width, 20 pixels in.
class MacCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 20;
    static constexpr double cornerRadius = 18;

    explicit MacCard(QWidget *parent = nullptr);

    // The card's content goes into this layout.
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
