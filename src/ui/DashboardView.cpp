// SPDX-License-Identifier: MIT
#include "ui/DashboardView.h"
#include "app/ActivityStats.h"
#include "app/CopyLatestModel.h"
#include "app/DashboardModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "overlay/views/QuilloraWordmark.h"
#include "style/BrandPalette.h"
#include "ui/ActivityStatsView.h"
#include "ui/CopyLatestControl.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/MacIconBadge.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"
#include "ui/SystemCard.h"
#include "ui/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int maximumColumnWidth = 1080;

MacCard *card(const QString &name) {
    auto *card = new MacCard;
    card->setObjectName(name);
    return card;
}

} // namespace

DashboardView::DashboardView(DashboardModel *model, CopyLatestModel *copyModel, QWidget *settings,
                             QWidget *languages, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_scroll(new QScrollArea)
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column)) {
    setObjectName(QStringLiteral("dashboard"));
    model->setParent(this);
    copyModel->setParent(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    // The column is at most 1080 wide, centred in the full width.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column->setObjectName(QStringLiteral("dashboardColumn"));
    m_column->setMaximumWidth(maximumColumnWidth);
    centring->addWidget(m_column);
    m_scroll->setWidget(page);
    m_columnLayout->setSpacing(20);

    m_columnLayout->addWidget(header());
    auto *note = new SymbolLabel(
        QStringLiteral("menubar.arrow.up.rectangle"),
        QStringLiteral(
            "You can close this window. Quillora will stay active in the background, so you can use it "
            "in any app on your computer."),
        12, QFont::Normal, secondaryTextColor(*this), true);
    note->setObjectName(QStringLiteral("backgroundNote"));
    note->setContentsMargins(4, 0, 4, 0);
    m_columnLayout->addWidget(note);

    MacCard *activity = card(QStringLiteral("activityCard"));
    m_stats = new ActivityStatsView;
    activity->contentLayout()->addWidget(m_stats);
    m_columnLayout->addWidget(activity);

    m_columnLayout->addWidget(settingsCard(settings));
    m_columnLayout->addWidget(languageCard(languages));
    MacCard *latest = card(QStringLiteral("latestDictationCard"));
    latest->contentLayout()->addWidget(new CopyLatestControl(*copyModel));
    m_columnLayout->addWidget(latest);

    MacCard *system = card(QStringLiteral("systemCardContainer"));
    system->contentLayout()->addWidget(new SystemCard(*model));
    m_columnLayout->addWidget(system);

    m_columnLayout->addWidget(accountRow());
    auto *footer = makePlainLabel(QStringLiteral("dashboardFooter"), ViewText::caption, QFont::Normal,
                                  secondaryTextColor(*this));
    footer->setText(model->footerText());
    footer->setAccessibleName(footer->text());
    footer->setAlignment(Qt::AlignHCenter);
    m_columnLayout->addWidget(footer);
    m_columnLayout->addStretch(1);

    connect(model, &DashboardModel::changed, this, &DashboardView::refresh);
    applyWidth();
    refresh();
}

QWidget *DashboardView::header() {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 8);
    auto *brand = new QVBoxLayout;
    brand->setSpacing(8);
    auto *wordmark = new QuilloraWordmark(25, ViewText::primary(*this));
    wordmark->setObjectName(QStringLiteral("dashboardWordmark"));
    brand->addWidget(wordmark, 0, Qt::AlignLeft);
    auto *tagline =
        makePlainLabel(QStringLiteral("dashboardTagline"), 13, QFont::Normal, secondaryTextColor(*this));
    tagline->setText(QStringLiteral("Your voice. In any app."));
    tagline->setWordWrap(false);
    tagline->setAccessibleName(tagline->text());
    brand->addWidget(tagline);
    row->addLayout(brand);
    row->addStretch(1);
    m_status = new SymbolLabel(m_model->statusSymbol(), m_model->statusText(), 12, QFont::Medium,
                               secondaryTextColor(*this));
    m_status->setObjectName(QStringLiteral("dashboardStatus"));
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    return header;
}

QWidget *DashboardView::settingsCard(QWidget *content) {
    MacCard *settings = card(QStringLiteral("settingsCard"));
    settings->contentLayout()->setSpacing(18);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new MacIconBadge(QStringLiteral("slider.horizontal.3"), toQColor(brandBlue())));
    auto *title = makePlainLabel(QStringLiteral("settingsTitle"), ViewText::headline, QFont::DemiBold,
                                 ViewText::primary(*this));
    title->setText(QStringLiteral("Your Quillora"));
    title->setAccessibleName(title->text());
    heading->addWidget(title);
    heading->addStretch(1);
    settings->contentLayout()->addLayout(heading);
    if (content)
        settings->contentLayout()->addWidget(content);
    return settings;
}

QWidget *DashboardView::languageCard(QWidget *content) {
    MacCard *language = card(QStringLiteral("languageCard"));
    language->contentLayout()->setSpacing(16);
    auto *title = new SymbolLabel(QStringLiteral("globe"), QStringLiteral("Language"), 15, QFont::DemiBold,
                                  ViewText::primary(*this));
    title->setObjectName(QStringLiteral("languageTitle"));
    language->contentLayout()->addWidget(title);
    if (content)
        language->contentLayout()->addWidget(content);
    return language;
}

QWidget *DashboardView::accountRow() {
    m_accountRow = new QWidget;
    m_accountRow->setObjectName(QStringLiteral("accountRow"));
    auto *row = new QHBoxLayout(m_accountRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_accountText = makePlainLabel(QStringLiteral("accountText"), ViewText::footnote, QFont::Normal,
                                   secondaryTextColor(*this));
    row->addWidget(m_accountText);
    row->addStretch(1);
    auto *signOut = new MacActionButton(QStringLiteral("Sign out"), false);
    signOut->setObjectName(QStringLiteral("signOut"));
    signOut->setFont(systemFont(ViewText::footnote, QFont::DemiBold));
    connect(signOut, &QPushButton::clicked, m_model, &DashboardModel::signOut);
    row->addWidget(signOut);
    return m_accountRow;
}

bool DashboardView::isWide() const {
    return width() >= ActivityStats::wideWidth;
}

void DashboardView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model->pageShown();
}

void DashboardView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardView::applyWidth() {
    const int padding = isWide() ? 32 : 20;
    m_columnLayout->setContentsMargins(padding, padding, padding, padding);
    m_stats->setWide(isWide());
}

void DashboardView::refresh() {
    m_status->set(m_model->statusSymbol(), m_model->statusText());
    m_stats->setCells(m_model->statCells());
    m_accountRow->setVisible(m_model->showsAccountRow());
    m_accountText->setText(m_model->accountText());
    m_accountText->setAccessibleName(m_accountText->text());
}
