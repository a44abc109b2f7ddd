// SPDX-License-Identifier: MIT
#include "ui/SystemCard.h"
#include "app/DashboardModel.h"
#include "platform/DesktopWording.h"
#include "ui/Divider.h"
#include "ui/MacActionButton.h"
#include "ui/PlainLabel.h"
#include "ui/StatusRow.h"
#include "ui/ViewText.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

// Controls hold no state of their own: each user action goes to the model, and refresh reads every
// shown value back from the model. The model stays the one source of what the card shows.
SystemCard::SystemCard(DashboardModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_launchAtLogin(new QCheckBox(QStringLiteral("Launch at login")))
    , m_statusText(makePlainLabel(QStringLiteral("loginItemStatus"), ViewText::caption, QFont::Normal,
                                  secondaryTextColor(*this)))
    , m_openLoginItems(new MacActionButton(DesktopWording::text(DesktopWording::Text::openLoginItems), false))
    , m_permissionRows(new QWidget)
    , m_microphone(new StatusRow(QStringLiteral("Microphone")))
    , m_accessibility(new StatusRow(QStringLiteral("Accessibility"))) {
    setObjectName(QStringLiteral("systemCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    m_launchAtLogin->setAccessibleName(m_launchAtLogin->text());
    // Only the user's clicks change the item; a refresh that sets the box is not a request.
    connect(m_launchAtLogin, &QCheckBox::clicked, &m_model, &DashboardModel::setLaunchAtLogin);
    column->addWidget(m_launchAtLogin);
    column->addWidget(m_statusText);
    m_openLoginItems->setObjectName(QStringLiteral("openLoginItems"));
    connect(m_openLoginItems, &QPushButton::clicked, &m_model, &DashboardModel::openLoginItems);
    column->addWidget(m_openLoginItems, 0, Qt::AlignLeft);
    column->addWidget(makeDivider());

    m_permissionRows->setObjectName(QStringLiteral("permissionRows"));
    auto *rows = new QVBoxLayout(m_permissionRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    m_microphone->setObjectName(QStringLiteral("microphoneRow"));
    m_accessibility->setObjectName(QStringLiteral("accessibilityRow"));
    rows->addWidget(m_microphone);
    rows->addWidget(makeDivider());
    rows->addWidget(m_accessibility);
    column->addWidget(m_permissionRows);

    // Not kept as a member, because refresh never changes it; the layout parents it to the card.
    auto *setupAgain = new MacActionButton(QStringLiteral("Open setup again"), false);
    setupAgain->setObjectName(QStringLiteral("openSetupAgain"));
    connect(setupAgain, &QPushButton::clicked, &m_model, &DashboardModel::openSetupAgain);
    column->addWidget(setupAgain, 0, Qt::AlignLeft);

    // Connected before the first refresh, so every later model change repaints the card. The
    // direct call fills the controls now and replaces the status label's initial text before the
    // card is shown.
    connect(&m_model, &DashboardModel::changed, this, &SystemCard::refresh);
    refresh();
}

void SystemCard::refresh() {
    // The check always shows the model's state, even while the box is disabled because the model
    // says the toggle is unavailable.
    m_launchAtLogin->setChecked(m_model.launchAtLoginOn());
    m_launchAtLogin->setEnabled(m_model.launchAtLoginToggleEnabled());
    m_statusText->setText(m_model.loginItemStatusText());
    // Copied after each text change, so assistive technology reads the current status and not the
    // text from construction.
    m_statusText->setAccessibleName(m_statusText->text());
    m_openLoginItems->setVisible(m_model.showsOpenLoginItems());
    // Hiding the container hides both permission rows and the divider between them in one step.
    m_permissionRows->setVisible(m_model.showsPermissionRows());
    m_microphone->setGranted(m_model.micGranted());
    m_accessibility->setGranted(m_model.accessibilityGranted());
}
