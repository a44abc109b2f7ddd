// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The square brand mark, `size` logical pixels on each side.
class QuilloraMark final : public QWidget {
    Q_OBJECT

public:
    explicit QuilloraMark(qreal size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
