// SPDX-License-Identifier: MIT
#pragma once

#include "RootRouter.h"

#include <QString>
#include <functional>
#include <memory>

class AppState;
class InstallLocation;
class KeychainStore;
class MainWindow;
class QWidget;
class SharedConfig;

// The main window's pages over the coordinator: the router fed from its state, and a fresh page for each
// route. The pages that other parts of the shell provide come in as builders.
class RootPages final {
public:
    struct Environment {
        AppState &state;
        InstallLocation &installLocation;
        const KeychainStore &keychain;
        const SharedConfig &config;
        // The gate's "Show in Files" and "Quit".
        std::function<void()> revealBundle;
        std::function<void()> quit;
        // Writes the pasteboard without pasting; true when it took the text.
        std::function<bool(const QString &plainText, const QString &html)> copyToClipboard;
        std::function<void()> openLoginItems;
        QString versionText;
        std::function<QWidget *()> onboarding;
        std::function<QWidget *()> returningPermissions;
        // The contents of the dashboard's settings and language cards.
        std::function<QWidget *()> dictationSettings;
        std::function<QWidget *()> languageChoices;
    };

    explicit RootPages(Environment environment);
    ~RootPages();

    RootRouter &router() { return *m_router; }
    QWidget *build(RootRouter::Page page);
    // The main window over these pages; the caller sets its title, size and place.
    std::unique_ptr<MainWindow> makeWindow();
    // The returning user's permissions step as the window shows it: padded, centred and scrolling.
    static constexpr int returningPermissionsWidth = 540;
    static QWidget *returningPermissionsPage(QWidget *step);

private:
    QWidget *installGate();
    QWidget *dashboard();
    QWidget *returningPermissions();
    static QWidget *optional(const std::function<QWidget *()> &builder);

    Environment m_env;
    std::unique_ptr<RootRouter> m_router;
};
