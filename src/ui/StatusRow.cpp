// SPDX-License-Identifier: MIT
#include "ui/StatusRow.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/SymbolView.h"
#include "style/BrandPalette.h"
#include "ui/PlainLabel.h"
#include "ui/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>

StatusRow::StatusRow(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QString(), ViewText::subheadline + 2, Qt::black))
    , m_state(makePlainLabel(QStringLiteral("statusRowState"), ViewText::caption, QFont::Normal,
                             secondaryTextColor(*this))) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_symbol);
    auto *name = makePlainLabel(QStringLiteral("statusRowTitle"), ViewText::subheadline, QFont::Normal,
                                ViewText::primary(*this));
    name->setText(title);
    name->setAccessibleName(title);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(m_state);
    setGranted(false);
}

void StatusRow::setGranted(bool granted) {
    m_symbol->setSymbol(granted ? QStringLiteral("checkmark.circle.fill")
                                : QStringLiteral("exclamationmark.circle.fill"));
    m_symbol->setColor(granted ? toQColor(brandGreen()) : ViewText::systemOrange());
    m_state->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Needed"));
    m_state->setAccessibleName(m_state->text());
}

QString StatusRow::stateText() const {
    return m_state->text();
}
