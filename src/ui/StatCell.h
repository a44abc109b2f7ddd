// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class ShrinkingLabel;

// One figure of the activity card: the value large on one line, what it is below.
class StatCell final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal valueSize = 24;
    static constexpr qreal minimumScale = 0.7;

    explicit StatCell(QWidget *parent = nullptr);

    void set(const QString &value, const QString &label);
    ShrinkingLabel *valueLabel() const { return m_value; }
    QLabel *label() const { return m_label; }

private:
    ShrinkingLabel *m_value;
    QLabel *m_label;
};
