// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

// One of our symbols at a given size and colour.
class SymbolView final : public QWidget {
    Q_OBJECT

public:
    SymbolView(QString name, qreal size, QColor color, QWidget *parent = nullptr);

    void setSymbol(const QString &name);
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }
    const QString &symbol() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_color;
};
