// SPDX-License-Identifier: MIT
#include "PermissionsStep.h"
#include "MacActionButton.h"
#include "PermissionRow.h"
#include "PermissionsStepModel.h"
#include "StepTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *stack(int spacing, QVBoxLayout *&layout) {
    auto *widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

PermissionsStep::PermissionsStep(PermissionsStepModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("permissionsStep"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(28);
    layout->addWidget(StepTexts::label(m_model.title(), StepTexts::Style::headline));
    layout->addWidget(StepTexts::label(m_model.subtitle(), StepTexts::Style::body));
    layout->addWidget(buildContent());
    layout->addStretch(1);
    layout->addWidget(buildFooter());
    connect(&m_model, &PermissionsStepModel::changed, this, &PermissionsStep::refresh);
    refresh();
}

QWidget *PermissionsStep::buildContent() {
    QVBoxLayout *layout = nullptr;
    QWidget *content = stack(12, layout);
    for (const PermissionsStepModel::Row &spec : PermissionsStepModel::rows()) {
        auto *row = new PermissionRow(spec.icon, spec.title, spec.detail);
        connect(row, &PermissionRow::grantClicked, &m_model,
                [this, permission = spec.permission] { m_model.grant(permission); });
        layout->addWidget(row);
        m_rows.append(row);
    }
    return content;
}

QWidget *PermissionsStep::buildFooter() {
    QVBoxLayout *layout = nullptr;
    QWidget *footer = stack(10, layout);
    if (m_model.isReturningUser()) {
        m_continue = new MacActionButton(QStringLiteral("Continue to dashboard"), true);
        connect(m_continue, &QPushButton::clicked, &m_model, &PermissionsStepModel::continueToDashboard);
        layout->addWidget(m_continue, 0, Qt::AlignHCenter);
    }
    QVBoxLayout *helpLayout = nullptr;
    m_help = stack(6, helpLayout);
    helpLayout->addWidget(
        StepTexts::label(QStringLiteral("After granting in System Settings, tap Re-check below."),
                         StepTexts::Style::caption, Qt::AlignHCenter));
    m_accessibilityHelp =
        StepTexts::label(QStringLiteral("Look for “Quillora” in System Settings › Privacy & "
                                        "Security › Accessibility and toggle it on."),
                         StepTexts::Style::caption, Qt::AlignHCenter);
    helpLayout->addWidget(m_accessibilityHelp);
    auto *recheck = new MacActionButton(QStringLiteral("Re-check permissions"), false);
    recheck->setSymbol(QStringLiteral("arrow.clockwise"));
    connect(recheck, &QPushButton::clicked, &m_model, &PermissionsStepModel::recheck);
    helpLayout->addWidget(recheck, 0, Qt::AlignHCenter);
    layout->addWidget(m_help);
    return footer;
}

void PermissionsStep::refresh() {
    const QList<PermissionsStepModel::Row> &rows = PermissionsStepModel::rows();
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_rows[i]->setGranted(m_model.isGranted(rows[i].permission));
    if (m_continue)
        m_continue->setEnabled(m_model.canContinue());
    m_help->setVisible(m_model.showsHelp());
    m_accessibilityHelp->setVisible(m_model.showsAccessibilityHelp());
}

void PermissionsStep::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model.pageShown();
}

void PermissionsStep::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_model.pageHidden();
}
