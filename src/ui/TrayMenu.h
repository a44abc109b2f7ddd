// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TrayMenuModel;

// The status icon and its menu. The menu is built once and updated in place from the model; every
// action goes to the model. The icon is made once the model's wait for a tray host is over. "Quit
// Quillora" ends the event loop; "Open Quillora…" is left to the owner of the main window, through
// the model's `openMainWindowRequested`.
class TrayMenu final : public QObject {
    Q_OBJECT

public:
    explicit TrayMenu(TrayMenuModel &model, QObject *parent = nullptr);
    ~TrayMenu() override;
    Q_DISABLE_COPY_MOVE(TrayMenu)

    QMenu *menu() const { return m_menu.get(); }
    // None until a tray host was found or the wait for one ended.
    QSystemTrayIcon *icon() const { return m_icon; }
    // "Quit Quillora" with its Ctrl+Q: a menu without the focus never sees the key, so the windows of
    // the application carry the action as well.
    QAction *quitAction() const { return m_quit; }

    static QIcon microphoneIcon(bool filled);

private:
    void build();
    void showIcon();
    void update();
    QAction *addText(QMenu *menu, const QString &name);
    QAction *addButton(QMenu *menu, const QString &text, const QString &name, std::function<void()> act);
    QAction *addToggle(QMenu *menu, const QString &text, const QString &name, std::function<void(bool)> act);

    TrayMenuModel &m_model;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_iconFilled = false;
    QAction *m_status = nullptr;
    QAction *m_language = nullptr;
    QAction *m_screenAwareness = nullptr;
    QAction *m_launchAtLogin = nullptr;
    QAction *m_needsAttention = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_pasteLogging = nullptr;
    QAction *m_keepClipboard = nullptr;
    QAction *m_markFailed = nullptr;
    QAction *m_copyLatest = nullptr;
    QAction *m_version = nullptr;
    QAction *m_quit = nullptr;
};
