// SPDX-License-Identifier: MIT
#include "ui/PermissionRow.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolView.h"
#include "style/BrandPalette.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/MacIconBadge.h"
#include "ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The system's headline, caption and second title fonts.
constexpr qreal headlineSize = 13;
constexpr qreal captionSize = 10;
constexpr qreal title2Size = 17;

} // namespace

PermissionRow::PermissionRow(const QString &icon, const QString &title, const QString &detail,
                             QWidget *parent)
    : QWidget(parent) {
    setAccessibleName(title);
    setAccessibleDescription(detail);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new MacCard;
    outer->addWidget(card);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_badge = new MacIconBadge(icon, toQColor(brandBlue()));
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = makePlainLabel(QStringLiteral("permissionTitle"), headlineSize, QFont::DemiBold,
                                      palette().color(QPalette::WindowText));
    titleLabel->setText(title);
    texts->addWidget(titleLabel);
    auto *detailLabel = makePlainLabel(QStringLiteral("permissionDetail"), captionSize, QFont::Normal,
                                       secondaryTextColor(*this));
    detailLabel->setText(detail);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    m_granted = new SymbolView(QStringLiteral("checkmark.circle.fill"), title2Size, toQColor(brandGreen()));
    row->addWidget(m_granted, 0, Qt::AlignVCenter);
    m_grant = new MacActionButton(QStringLiteral("Grant"), false);
    connect(m_grant, &QPushButton::clicked, this, &PermissionRow::grantClicked);
    row->addWidget(m_grant, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);
    setGranted(false);
}

void PermissionRow::setGranted(bool granted) {
    m_badge->setTint(toQColor(granted ? brandGreen() : brandBlue()));
    m_granted->setVisible(granted);
    m_grant->setVisible(!granted);
}
