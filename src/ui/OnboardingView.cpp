// SPDX-License-Identifier: MIT
#include "ui/OnboardingView.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "style/MacActionStyle.h"
#include "ui/MacActionButton.h"
#include "ui/StepHeader.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The Back label's minimum width. The button also adds the style's inset on both sides.
constexpr int backMinimumLabelWidth = 88;

// Both sides of the column or the footer take the free width, so it stays centred.
QWidget *centredRow(QWidget *content) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    // At 1000 to 1, the content takes almost all of the width until it reaches its maximum width,
    // and the two equal stretches then share the rest. Example: a 900-pixel row with content
    // capped at 600 leaves 150 on each side.
    layout->addWidget(content, 1000);
    layout->addStretch(1);
    return row;
}

} // namespace

OnboardingView::OnboardingView(OnboardingModel &model, PageFactory pages, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_pages(std::move(pages)) {
    setObjectName(QStringLiteral("onboardingView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *scroll = m_scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("onboardingScroll"));
    // The scroll area resizes the centred row to the viewport. With the horizontal bar off, only
    // vertical scrolling happens.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("onboardingColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(32, 32, 32, 32);
    m_columnLayout->setSpacing(28);
    m_header = new StepHeader;
    // The header stays at index 0 and the stretch stays at the end. Pages are inserted between
    // them at index 1.
    m_columnLayout->addWidget(m_header, 0, Qt::AlignLeft);
    m_columnLayout->addStretch(1);
    QWidget *columnRow = centredRow(m_column);
    columnRow->setAutoFillBackground(false);
    scroll->setWidget(columnRow);
    // With the viewport and row left unfilled, the canvas behind them shows through.
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);

    m_footer = makeFooter();
    m_footerRow = centredRow(m_footer);
    stack->addWidget(m_footerRow);
    // The footer is centred under the column, which the scroll bar's room shifts to the left.
    scroll->viewport()->installEventFilter(this);

    connect(&m_model, &OnboardingModel::changed, this, &OnboardingView::refresh);
    // The page is built before refresh. refresh then finds m_pageStep already current and does not
    // build it a second time.
    replacePage();
    refresh();
}

OnboardingView::~OnboardingView() {
    // The model may outlive the view, or go with it after the pages; either way the view stops listening.
    m_model.disconnect(this);
}

QWidget *OnboardingView::makeFooter() {
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("onboardingFooter"));
    footer->setAutoFillBackground(true);
    QPalette colors = footer->palette();
    colors.setColor(QPalette::Window, toQColor(brandCanvas()));
    footer->setPalette(colors);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(32, 16, 32, 20);
    row->setSpacing(16);

    m_back = new MacActionButton(QStringLiteral("Back"), false);
    m_back->setObjectName(QStringLiteral("onboardingBack"));
    // Back gets its label minimum plus the insets, as Continue does in refresh.
    m_back->setMinimumWidth(backMinimumLabelWidth + 2 * MacActionStyle::horizontalInset);
    connect(m_back, &QPushButton::clicked, &m_model, &OnboardingModel::goBack);
    m_continue = new MacActionButton(QString(), true);
    m_continue->setObjectName(QStringLiteral("onboardingContinue"));
    connect(m_continue, &QPushButton::clicked, &m_model, &OnboardingModel::continueForward);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_continue);
    return footer;
}

void OnboardingView::refresh() {
    // The page is rebuilt only when its mapped step changes. Moving from configure to done keeps
    // the same practice page.
    if (pageStep(m_model.step()) != m_pageStep)
        replacePage();
    m_header->setPills(m_model.pills());
    // The column and the footer share one maximum width, so the footer's buttons line up with the
    // column's edges.
    const int columnWidth = m_model.columnMaximumWidth();
    m_column->setMaximumWidth(columnWidth);
    m_footer->setMaximumWidth(columnWidth);
    m_footerRow->setVisible(m_model.footerVisible());
    m_back->setVisible(m_model.backVisible());
    m_continue->setText(m_model.continueTitle());
    m_continue->setAccessibleName(m_model.continueTitle());
    // Continue's minimum is the model's label width plus the insets on both sides. Its title
    // changes, but its width does not shrink below this.
    m_continue->setMinimumWidth(m_model.continueMinimumLabelWidth() + 2 * MacActionStyle::horizontalInset);
    m_continue->setEnabled(m_model.continueEnabled());
}

void OnboardingView::replacePage() {
    if (m_page) {
        // Hidden first, so that the page sees itself go away before it is deleted.
        m_columnLayout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_pageStep = pageStep(m_model.step());
    m_page = m_pages(m_pageStep, m_model);
    // A null page leaves only the header and the stretch.
    if (m_page)
        m_columnLayout->insertWidget(1, m_page);
}

OnboardingModel::Step OnboardingView::pageStep(OnboardingModel::Step step) {
    // This relies on the enum's order: every step after configure, such as done, maps to
    // configure.
    return std::min(step, OnboardingModel::Step::configure);
}

bool OnboardingView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_footerRow->layout()->setContentsMargins(0, 0, m_scroll->width() - m_scroll->viewport()->width(), 0);
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::resizeEvent(QResizeEvent *event) {
    // The model receives each new width; the column maximum and the practice width read back in
    // refresh come from the model.
    m_model.setOfferedWidth(event->size().width());
    QWidget::resizeEvent(event);
}
