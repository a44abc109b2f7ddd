// SPDX-License-Identifier: MIT
#include "ui/CopyLatestControl.h"
#include "app/CopyLatestModel.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "ui/MacActionButton.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"
#include "ui/ViewText.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CopyLatestControl::CopyLatestControl(CopyLatestModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_scroll(new QScrollArea)
    , m_text(
          makePlainLabel(QStringLiteral("latestDictationText"), 13, QFont::Normal, ViewText::primary(*this)))
    , m_placeholder(makePlainLabel(QStringLiteral("latestDictationPlaceholder"), 13, QFont::Normal,
                                   toQColor(brandSlate())))
    , m_button(new MacActionButton(QString(), false)) {
    setObjectName(QStringLiteral("copyLatestControl"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new SymbolLabel(QStringLiteral("doc.on.clipboard"), QStringLiteral("Latest dictation"),
                                    15, QFont::DemiBold, ViewText::primary(*this));
    heading->setObjectName(QStringLiteral("latestDictationTitle"));
    column->addWidget(heading);

    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setObjectName(QStringLiteral("latestDictationScroll"));
    m_scroll->setWidget(m_text);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(64);
    m_scroll->setMaximumHeight(160);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    m_placeholder->setText(QStringLiteral(
        "Your latest dictation will appear here. Hold your talk key in any app to get started."));
    m_placeholder->setAccessibleName(m_placeholder->text());
    column->addWidget(m_placeholder);

    m_button->setObjectName(QStringLiteral("copyLatestButton"));
    connect(m_button, &QPushButton::clicked, &m_model, &CopyLatestModel::copy);
    column->addWidget(m_button, 0, Qt::AlignLeft);

    connect(&m_model, &CopyLatestModel::changed, this, &CopyLatestControl::refresh);
    refresh();
}

void CopyLatestControl::refresh() {
    const bool present = m_model.hasOutput();
    m_scroll->setVisible(present);
    m_placeholder->setVisible(!present);
    m_text->setText(m_model.plainText());
    m_text->setAccessibleName(m_model.plainText());
    m_button->setText(m_model.buttonTitle());
    m_button->setAccessibleName(m_model.buttonTitle());
    m_button->setEnabled(present);
    m_button->updateGeometry();
}
