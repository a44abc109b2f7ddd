// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

// A symbol on a faint square of its own tint, 34 pixels on each side.
class MacIconBadge final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 34;
    static constexpr double cornerRadius = 12;
    static constexpr double backgroundOpacity = 0.09;
    // The symbol at the size of the windows' third title font.
    static constexpr double symbolSize = 20;

    MacIconBadge(QString systemName, QColor tint, QWidget *parent = nullptr);

    const QString &systemName() const { return m_systemName; }
    const QColor &tint() const { return m_tint; }
    void setTint(const QColor &tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    QColor m_tint;
};
