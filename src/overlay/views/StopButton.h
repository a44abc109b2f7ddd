// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>

// The card's round stop button: a cross on a faint circle that is also its hit area.
class StopButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit StopButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(28, 28); }
    bool hitButton(const QPoint &position) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
