// SPDX-License-Identifier: MIT
#include "ui/ReturningPermissionsPage.h"

#include <QHBoxLayout>

ReturningPermissionsPage::ReturningPermissionsPage(QWidget *step, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("returningPermissions"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(padding, padding, padding, padding);
    step->setMaximumWidth(maximumWidth - 2 * padding);
    centring->addWidget(step, 0, Qt::AlignTop);
    setWidget(page);
}
