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
    // A symbol drawn in front of the text, in the text's colour.
    void setSymbol(const QString &name);
    const QString &symbol() const { return m_symbol; }
    // What the button shows now.
    MacActionStyle::Appearance appearance() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int symbolExtent() const;

    bool m_primary;
    QString m_symbol;
    bool m_hovered = false;
};
