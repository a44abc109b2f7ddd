// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// The product name in two tones beside the brand mark, painted as one element: the mark a little
// taller than the letters, "Quil" in `color` and "lora" in the brand blue, `size` being the font's
// pixel size.
class QuilloraWordmark final : public QWidget {
    Q_OBJECT

public:
    QuilloraWordmark(qreal size, QColor color, QWidget *parent = nullptr);

    // Where the mark sits and where the text begins, in widget coordinates.
    QRectF markRect() const;
    qreal textStart() const;
    const QFont &textFont() const { return m_font; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    QColor m_color;
    QFont m_font;
};
