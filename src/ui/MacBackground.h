// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The windows' canvas colour behind a page.
class MacBackground final : public QWidget {
    Q_OBJECT

public:
    explicit MacBackground(QWidget *parent = nullptr);
};
