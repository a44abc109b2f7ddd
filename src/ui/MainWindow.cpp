// SPDX-License-Identifier: MIT
#include "ui/MainWindow.h"
#include "ui/MacBackground.h"

#include <QShowEvent>
#include <QVBoxLayout>

MainWindow::MainWindow(RootRouter &router, PageFactory pages, std::function<void()> onShown, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
    , m_pages(std::move(pages))
    , m_onShown(std::move(onShown)) {
    setObjectName(QStringLiteral("mainWindow"));
    // Pages go into m_layout inside the background widget, so every page sits on the canvas
    // colour.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new MacBackground;
    outer->addWidget(background);
    m_layout = new QVBoxLayout(background);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Route changes rebuild the page only while the window is shown. They are also skipped during
    // showEvent's refresh, which builds the page once itself afterwards.
    connect(&m_router, &RootRouter::pageChanged, this, [this] {
        if (isVisible() && !m_showing)
            rebuildPage();
    });
}

void MainWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events, such as restoring from minimised, come from the window system. They
    // keep the current page; only shows the application makes rebuild.
    if (event->spontaneous())
        return;
    // The refresh may change the route; the page is built once, afterwards.
    m_showing = true;
    m_onShown();
    m_router.reevaluate();
    m_showing = false;
    rebuildPage();
}

void MainWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // As with showing, a spontaneous hide keeps the page, and only an application-driven hide
    // drops it.
    if (!event->spontaneous())
        dropPage();
}

void MainWindow::rebuildPage() {
    dropPage();
    // The none route, or a factory that returns null, leaves the window's page area empty.
    if (m_router.page() == RootRouter::Page::none)
        return;
    m_page = m_pages(m_router.page());
    if (m_page)
        m_layout->addWidget(m_page);
}

void MainWindow::dropPage() {
    if (!m_page)
        return;
    // m_page is cleared before hiding, so anything reacting to the hide already sees no page.
    // Because m_page is a QPointer, a page deleted elsewhere reads as null and is skipped above.
    QWidget *page = m_page;
    m_page = nullptr;
    m_layout->removeWidget(page);
    page->hide();
    page->deleteLater();
}
