// SPDX-License-Identifier: MIT
#include "ui/ActivityStatsView.h"
#include "ui/PlainLabel.h"
#include "ui/StatCell.h"
#include "ui/ViewText.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int cellCount = 4;

} // namespace

ActivityStatsView::ActivityStatsView(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout) {
    setObjectName(QStringLiteral("activityStats"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title =
        makePlainLabel(QStringLiteral("activityTitle"), 13, QFont::DemiBold, ViewText::primary(*this));
    title->setText(QStringLiteral("Your activity"));
    column->addWidget(title);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(20);
    column->addLayout(m_grid);
    for (int i = 0; i < cellCount; ++i) {
        auto *cell = new StatCell;
        cell->setObjectName(QStringLiteral("statCell%1").arg(i));
        cell->setMinimumWidth(10);
        m_cells.append(cell);
    }
    layOut();
}

void ActivityStatsView::setCells(const QList<ActivityStats::Cell> &cells) {
    for (int i = 0; i < cellCount && i < cells.size(); ++i)
        m_cells[i]->set(cells[i].value, cells[i].label);
}

void ActivityStatsView::setWide(bool wide) {
    if (wide == m_wide)
        return;
    m_wide = wide;
    layOut();
}

void ActivityStatsView::layOut() {
    for (StatCell *cell : m_cells)
        m_grid->removeWidget(cell);
    const int columns = ActivityStats::columns(m_wide);
    for (int i = 0; i < cellCount; ++i) {
        m_grid->addWidget(m_cells[i], i / columns, i % columns, Qt::AlignTop);
        m_grid->setColumnStretch(i, i < columns ? 1 : 0);
    }
}
