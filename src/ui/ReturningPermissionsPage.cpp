// SPDX-License-Identifier: MIT
#include "ReturningPermissionsPage.h"

#include <QHBoxLayout>

ReturningPermissionsPage::ReturningPermissionsPage(QWidget *step, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("returningPermissions"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(32, 32, 32, 32);
    step->setMaximumWidth(540);
    centring->addWidget(step, 0, Qt::AlignTop);
    setWidget(page);
}
