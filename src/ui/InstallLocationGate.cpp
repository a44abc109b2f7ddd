// SPDX-License-Identifier: MIT
#include "ui/InstallLocationGate.h"
#include "app/InstallLocationGateModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolView.h"
#include "platform/DesktopWording.h"
#include "style/BrandPalette.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/PlainLabel.h"
#include "ui/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InstallLocationGate::InstallLocationGate(InstallLocationGateModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("installLocationGate"));
    auto *outer = new QVBoxLayout(this);
    auto *card = new MacCard;
    card->setMaximumWidth(420);
    card->contentLayout()->setContentsMargins(28, 28, 28, 28);
    card->contentLayout()->setSpacing(18);
    // The card takes its full width (not its size hint, which wraps the texts too narrow) and centres:
    // the side stretches get only what is left beyond 420.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 1000);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new SymbolView(QStringLiteral("arrow.down.app.fill"), 17, toQColor(brandBlue())));
    auto *title =
        makePlainLabel(QStringLiteral("gateTitle"), 15, QFont::Bold, palette().color(QPalette::WindowText));
    title->setText(DesktopWording::text(DesktopWording::Text::gateTitle));
    titleRow->addWidget(title, 1);
    heading->addLayout(titleRow);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    m_explanation = makePlainLabel(QStringLiteral("gateExplanation"), 11, QFont::Normal, secondary);
    heading->addWidget(m_explanation);
    card->contentLayout()->addLayout(heading);

    m_error = new QWidget;
    m_error->setObjectName(QStringLiteral("gateErrorRow"));
    auto *errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10, ViewText::systemOrange()), 0,
        Qt::AlignTop);
    m_errorText = makePlainLabel(QStringLiteral("gateError"), 10, QFont::Normal, ViewText::systemOrange());
    errorRow->addWidget(m_errorText, 1);
    card->contentLayout()->addWidget(m_error);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    m_primary = new MacActionButton(QString(), true);
    m_primary->setObjectName(QStringLiteral("gatePrimary"));
    m_primary->setTint(brandBlue());
    connect(m_primary, &QPushButton::clicked, &m_model, &InstallLocationGateModel::primaryAction);
    buttons->addWidget(m_primary, 0, Qt::AlignHCenter);
    auto *secondaryRow = new QHBoxLayout;
    secondaryRow->setSpacing(12);
    auto *reveal = new MacActionButton(DesktopWording::text(DesktopWording::Text::gateShowInFiles), false);
    reveal->setObjectName(QStringLiteral("gateReveal"));
    connect(reveal, &QPushButton::clicked, &m_model, &InstallLocationGateModel::showInFinder);
    auto *quit =
        makePlainButton(QStringLiteral("gateQuit"), QStringLiteral("Quit"), secondaryTextColor(*this));
    connect(quit, &QPushButton::clicked, &m_model, &InstallLocationGateModel::quit);
    secondaryRow->addStretch(1);
    secondaryRow->addWidget(reveal);
    secondaryRow->addWidget(quit);
    secondaryRow->addStretch(1);
    buttons->addLayout(secondaryRow);
    card->contentLayout()->addLayout(buttons);

    connect(&m_model, &InstallLocationGateModel::changed, this, &InstallLocationGate::refresh);
    refresh();
}

void InstallLocationGate::refresh() {
    m_explanation->setText(m_model.explanation());
    m_error->setVisible(!m_model.errorMessage().isEmpty());
    m_errorText->setText(m_model.errorMessage());
    m_error->setAccessibleName(m_model.errorMessage());
    m_primary->setText(m_model.primaryTitle());
    m_primary->setAccessibleName(m_model.primaryTitle());
    m_primary->setEnabled(!m_model.isWorking());
    m_primary->setShowsProgress(m_model.isWorking());
    // The move runs synchronously inside the press: show the indicator before it starts.
    if (m_model.isWorking() && m_primary->isVisible())
        m_primary->repaint();
}
