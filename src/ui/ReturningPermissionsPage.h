// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollArea>

// The permissions page of a returning user who lost a permission: the step padded by 32, at most 540
// wide with its padding, centred in the full width, scrolling.
class ReturningPermissionsPage final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int maximumWidth = 540;
    static constexpr int padding = 32;

    explicit ReturningPermissionsPage(QWidget *step, QWidget *parent = nullptr);
};
