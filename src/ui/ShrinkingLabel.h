// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QWidget>

// One line of text that shrinks its font, down to a fraction of its size, before it is cut off with an
// ellipsis. Its accessible name is the whole text.
class ShrinkingLabel final : public QWidget {
    Q_OBJECT

public:
    ShrinkingLabel(QFont font, qreal minimumScale, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The font and the text as they fit the current width.
    QFont fittedFont() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    qreal m_minimumScale;
};
