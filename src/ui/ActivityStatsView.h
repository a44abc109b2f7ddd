// SPDX-License-Identifier: MIT
#pragma once

#include "app/ActivityStats.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class StatCell;

// The activity card's content: its title over a grid of four figures, four columns when wide and two
// otherwise.
class ActivityStatsView final : public QWidget {
    Q_OBJECT

public:
    explicit ActivityStatsView(QWidget *parent = nullptr);

    void setCells(const QList<ActivityStats::Cell> &cells);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    const QList<StatCell *> &cells() const { return m_cells; }

private:
    void layOut();

    QGridLayout *m_grid;
    QList<StatCell *> m_cells;
    bool m_wide = false;
};
