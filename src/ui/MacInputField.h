// SPDX-License-Identifier: MIT
#pragma once

#include "style/MacInputStyle.h"

#include <QLineEdit>

// A text field of the windows: white, rounded, with a focus border drawn inside its height.
class MacInputField final : public QLineEdit {
    Q_OBJECT

public:
    explicit MacInputField(QWidget *parent = nullptr);

    MacInputStyle::Appearance appearance() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
