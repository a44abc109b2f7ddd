// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// One key of a shortcut: an optional symbol and the label on a small raised cap, painted as one
// element that assistive technology reads by its label alone.
class Keycap final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 6;
    static constexpr int horizontalPadding = 11;
    static constexpr int verticalPadding = 7;
    static constexpr double cornerRadius = 7;
    static constexpr double borderWidth = 0.75;
    static constexpr int fontPixelSize = 13;

    Keycap(QString label, QColor tint, QString systemImage = {}, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    QSize sizeHint() const override;
    // Draws the key at the painter's origin, in its own size.
    void paint(QPainter &painter, const QPalette &colors) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The cap without its shadow, which falls one pixel below it.
    QRectF capRect() const;
    qreal symbolSide() const;

    QString m_label;
    QColor m_tint;
    QString m_systemImage;
    QFont m_font;
};
