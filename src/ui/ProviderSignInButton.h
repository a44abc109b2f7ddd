// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPushButton>

// The large rounded button of the sign-in page: a symbol or an image and a title on a coloured fill, grey
// while disabled. The image is the button's icon, drawn in an 18 by 18 frame in its own colours.
class ProviderSignInButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr int fixedHeight = 48;
    static constexpr qreal cornerRadius = 12;
    static constexpr int imageSide = 18;

    // `symbol` names one of our symbols; empty for an image (`setIcon`) or a title alone.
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
    // The room of the symbol or the image before the title.
    qreal leadingWidth() const;

    QString m_symbol;
    QColor m_background;
    QColor m_foreground;
};
