// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPushButton>

// The large rounded button of the sign-in page: a symbol and a title on a coloured fill, grey while
// disabled.
class ProviderSignInButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr int fixedHeight = 48;
    static constexpr qreal cornerRadius = 12;

    // `symbol` names one of our symbols; empty for a title alone.
    ProviderSignInButton(QString symbol, const QString &title, QColor background, QColor foreground,
                         QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QColor currentBackground() const;
    QColor currentForeground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_background;
    QColor m_foreground;
};
