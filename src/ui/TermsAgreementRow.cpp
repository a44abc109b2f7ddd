// SPDX-License-Identifier: MIT
#include "ui/TermsAgreementRow.h"
#include "overlay/views/BrandFonts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The checkbox's toggled signal is forwarded as agreedChanged, and each link's click becomes its
// own request signal; opening the documents is left to whoever listens.
TermsAgreementRow::TermsAgreementRow(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("termsAgreementRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_checkBox = new QCheckBox(QStringLiteral("I agree to the Terms of Service and Privacy Policy."));
    m_checkBox->setObjectName(QStringLiteral("termsCheckBox"));
    m_checkBox->setFont(systemFont(13, QFont::Normal));
    connect(m_checkBox, &QCheckBox::toggled, this, &TermsAgreementRow::agreedChanged);
    column->addWidget(m_checkBox, 0, Qt::AlignLeft);

    auto *links = new QHBoxLayout;
    links->setContentsMargins(26, 0, 0, 0);
    links->setSpacing(16);
    QPushButton *terms = makeLink(QStringLiteral("termsLink"), QStringLiteral("Terms of Service"));
    connect(terms, &QPushButton::clicked, this, &TermsAgreementRow::termsRequested);
    QPushButton *privacy = makeLink(QStringLiteral("privacyLink"), QStringLiteral("Privacy Policy"));
    connect(privacy, &QPushButton::clicked, this, &TermsAgreementRow::privacyRequested);
    links->addWidget(terms);
    links->addWidget(privacy);
    // The stretch keeps the two links packed at the left instead of spread across the row.
    links->addStretch(1);
    column->addLayout(links);
}

bool TermsAgreementRow::agreed() const {
    return m_checkBox->isChecked();
}

// The blocker keeps a set from code from emitting toggled, so agreedChanged fires only for the
// user's own changes; the block ends when quiet leaves scope.
void TermsAgreementRow::setAgreed(bool agreed) {
    const QSignalBlocker quiet(m_checkBox);
    m_checkBox->setChecked(agreed);
}

// Each link gets its object name and an accessible name equal to its text. It has no parent until
// the caller adds it to a layout.
QPushButton *TermsAgreementRow::makeLink(const QString &name, const QString &text) {
    auto *link = new QPushButton(text);
    link->setObjectName(name);
    link->setAccessibleName(text);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(systemFont(12, QFont::Normal));
    // Drawn as link text: no frame or padding, the palette's link colour.
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    return link;
}
