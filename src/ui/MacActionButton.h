// SPDX-License-Identifier: MIT
#pragma once

#include "MacActionStyle.h"

#include <QPushButton>

// A call-to-action (primary, filled with the accent) or secondary button of the windows.
class MacActionButton final : public QPushButton {
    Q_OBJECT

public:
    MacActionButton(const QString &text, bool primary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_primary; }
    // What the button shows now.
    MacActionStyle::Appearance appearance() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_primary;
    bool m_hovered = false;
};
