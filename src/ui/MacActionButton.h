// SPDX-License-Identifier: MIT
#pragma once

#include "style/MacActionStyle.h"
#include "style/RgbColor.h"

#include <QPushButton>
#include <optional>

// A call-to-action (primary, filled with the accent) or secondary button of the windows.
class MacActionButton final : public QPushButton {
    Q_OBJECT

public:
    MacActionButton(const QString &text, bool primary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_primary; }
    void setTint(std::optional<RgbColor> tint);
    // A small progress indicator before the text, while the button's action works.
    void setShowsProgress(bool shows);
    bool showsProgress() const { return m_showsProgress; }
    // A symbol drawn in front of the text, in the text's colour (the progress indicator takes its place).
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
    static constexpr int progressSide = 14;
    static constexpr int progressGap = 6;
    // The progress indicator's or the symbol's room before the text.
    int leadingWidth() const;

    bool m_primary;
    QString m_symbol;
    bool m_hovered = false;
    bool m_showsProgress = false;
    std::optional<RgbColor> m_tint;
};
