// SPDX-License-Identifier: MIT
#pragma once

#include "app/RootRouter.h"
#include "app/TrayMenuModel.h"
#include "platform/linux/DesktopTrayHost.h"
#include "ui/MessageBoxUpdateDialogs.h"
#include "ui/OnboardingPages.h"
#include "ui/TrayMenu.h"
#include "updates/UpdaterController.h"

#include <QObject>
#include <functional>
#include <memory>

class AppComposition;
class AppState;
class MainWindow;
class QWidget;

// The windows over the composition: the main window with its pages, the tray menu and the updater. The
// one place where views meet the coordinator: every page is built and wired here, one function each.
class Shell final : public QObject {
    Q_OBJECT

public:
    // `releaseInstance` gives up what only one running copy may hold, before an update starts the new one.
    Shell(AppComposition &composition, std::function<void()> releaseInstance, QObject *parent = nullptr);
    ~Shell() override;
    Q_DISABLE_COPY_MOVE(Shell)

    // Before onboarding is complete the window comes to the front; after it (a start at login) it is shown
    // without taking the focus from the application in front.
    void showAtLaunch();

public slots:
    // A later start of the application (with its start-up id), or "Open Quillora…": the widget is shown
    // as a widget, then activated as the coordinator does it.
    void bringToFront(const QByteArray &startupID = {});

signals:
    // The install gate's "Quit", or a new release has been started: the application ends.
    void quitRequested();

private:
    TrayMenuModel::Coordinator trayCoordinator();
    OnboardingPages::Environment onboardingPages();
    RootRouter::Inputs routerInputs();
    QWidget *page(RootRouter::Page page);
    QWidget *installGate();
    QWidget *dashboard();
    QWidget *dictationSettings();
    QWidget *dashboardLanguages();
    QWidget *onboarding();
    QWidget *returningPermissions();
    void makeMainWindow();

    AppComposition &m_composition;
    AppState &m_state;
    const QString m_versionText;
    MessageBoxUpdateDialogs m_updateDialogs;
    UpdaterController m_updater;
    DesktopTrayHost m_trayHost;
    TrayMenuModel m_trayModel;
    TrayMenu m_tray;
    const OnboardingPages m_onboardingPages;
    RootRouter m_router;
    std::unique_ptr<MainWindow> m_window;
};
