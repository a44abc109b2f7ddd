// SPDX-License-Identifier: MIT
#pragma once

#include "app/RootRouter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

// The main window. It only routes: it shows the page the router names over the window's background,
// builds that page afresh each time it is shown or the route changes, and drops it when hidden, so nothing
// of a page outlives the window.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    using PageFactory = std::function<QWidget *(RootRouter::Page)>;

    // `onShown` runs each time the window comes on screen (the coordinator's permission refresh).
    MainWindow(RootRouter &router, PageFactory pages, std::function<void()> onShown,
               QWidget *parent = nullptr);

    QWidget *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildPage();
    void dropPage();

    RootRouter &m_router;
    PageFactory m_pages;
    std::function<void()> m_onShown;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_page;
    bool m_showing = false;
};
