// SPDX-License-Identifier: MIT
#include "ui/PermissionsStep.h"
#include "app/PermissionsStepModel.h"
#include "platform/DesktopWording.h"
#include "ui/MacActionButton.h"
#include "ui/PermissionRow.h"
#include "ui/PlainLabel.h"
#include "ui/StepScaffold.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr qreal captionSize = 10;

QWidget *stack(int spacing, QVBoxLayout *&layout) {
    auto *widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QLabel *helpText(const QString &name, const QString &text, const QWidget &page) {
    QLabel *label = makePlainLabel(name, captionSize, QFont::Normal, secondaryTextColor(page));
    label->setAlignment(Qt::AlignHCenter);
    label->setText(text);
    return label;
}

} // namespace

PermissionsStep::PermissionsStep(PermissionsStepModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("permissionsStep"));
    QVBoxLayout *rows = nullptr;
    QWidget *content = stack(12, rows);
    buildRows(rows);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new StepScaffold(m_model.title(), m_model.subtitle(), false, content, buildFooter()));
    // Extra height goes below the page, not between its lines.
    layout->addStretch(1);
    connect(&m_model, &PermissionsStepModel::changed, this, &PermissionsStep::refresh);
    refresh();
}

void PermissionsStep::buildRows(QVBoxLayout *layout) {
    for (const PermissionsStepModel::Row &spec : PermissionsStepModel::rows()) {
        auto *row = new PermissionRow(spec.icon, spec.title, spec.detail);
        connect(row, &PermissionRow::grantClicked, &m_model,
                [this, permission = spec.permission] { m_model.grant(permission); });
        layout->addWidget(row);
        m_rows.append(row);
    }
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
    helpLayout->addWidget(helpText(QStringLiteral("recheckHelp"),
                                   DesktopWording::text(DesktopWording::Text::recheckHelp), *this));
    m_accessibilityHelp = helpText(QStringLiteral("accessibilityHelp"),
                                   DesktopWording::text(DesktopWording::Text::accessibilityHelp), *this);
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
