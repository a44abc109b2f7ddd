// SPDX-License-Identifier: MIT
#include "ui/StatCell.h"
#include "overlay/views/BrandFonts.h"
#include "ui/PlainLabel.h"
#include "ui/ShrinkingLabel.h"
#include "ui/ViewText.h"

#include <QLabel>
#include <QVBoxLayout>

StatCell::StatCell(QWidget *parent)
    : QWidget(parent)
    , m_value(new ShrinkingLabel(roundedFont(valueSize, QFont::DemiBold), minimumScale))
    , m_label(makePlainLabel(QStringLiteral("statLabel"), ViewText::caption, QFont::Normal,
                             secondaryTextColor(*this))) {
    m_value->setObjectName(QStringLiteral("statValue"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_value);
    column->addWidget(m_label);
    column->addStretch(1);
}

void StatCell::set(const QString &value, const QString &label) {
    m_value->setText(value);
    m_label->setText(label);
    m_label->setAccessibleName(label);
    // Assistive technology reads the figure together with what it is.
    m_value->setAccessibleDescription(label);
}
