// SPDX-License-Identifier: MIT
#include "ui/StepScaffold.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/QuilloraMark.h"
#include "overlay/views/QuilloraWordmark.h"
#include "style/BrandPalette.h"
#include "ui/PlainLabel.h"

#include <QLabel>
#include <QVBoxLayout>

StepScaffold::StepScaffold(const QString &title, const QString &subtitle, bool showsLogo, QWidget *content,
                           QWidget *footer, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("stepScaffold"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    QWidget *logo = showsLogo ? static_cast<QWidget *>(new QuilloraMark(52))
                              : new QuilloraWordmark(25, toQColor(brandInk()));
    logo->setObjectName(QStringLiteral("stepLogo"));
    column->addWidget(logo, 0, Qt::AlignLeft);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(10);
    auto *titleLabel = makePlainLabel(QStringLiteral("stepTitle"), 28, QFont::DemiBold,
                                      palette().color(QPalette::WindowText));
    titleLabel->setText(title);
    heading->addWidget(titleLabel);
    auto *subtitleLabel =
        makePlainLabel(QStringLiteral("stepSubtitle"), 14, QFont::Normal, toQColor(brandSlate()));
    subtitleLabel->setText(subtitle);
    heading->addWidget(subtitleLabel);
    column->addLayout(heading);

    for (QWidget *part : {content, footer}) {
        if (part)
            column->addWidget(part);
    }
}
