// SPDX-License-Identifier: MIT
#include "ui/TrayMenu.h"

#include "app/TrayMenuModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

// build must run before update, because update writes through the action pointers that build sets.
// After that, the model's changed signal keeps the menu current. The icon appears at once if the
// tray host has already settled, otherwise on trayHostSettled.
TrayMenu::TrayMenu(TrayMenuModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_menu(std::make_unique<QMenu>()) {
    build();
    update();
    connect(&m_model, &TrayMenuModel::changed, this, &TrayMenu::update);
    // Queued, so the quit lands on a later turn of the event loop: the menu action that asked for
    // it and its update call finish first.
    connect(&m_model, &TrayMenuModel::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    if (m_model.isTrayHostSettled())
        showIcon();
    else
        connect(&m_model, &TrayMenuModel::trayHostSettled, this, &TrayMenu::showIcon);
}

// Defined here, where QMenu is a complete type, because the unique_ptr member must delete it.
TrayMenu::~TrayMenu() = default;

QIcon TrayMenu::microphoneIcon(bool filled) {
    // Painted at every size a panel asks for: a light glyph on a dark rim reads on dark and light panels.
    QSvgRenderer renderer(filled ? QStringLiteral(":/tray/microphone.fill.svg")
                                 : QStringLiteral(":/tray/microphone.svg"));
    QIcon icon;
    // Six square pixmaps from 16 to 64 px. The renderer scales the SVG to fill each one, and QIcon
    // picks the nearest size when a panel asks. Each pixmap is cleared to transparent first,
    // because a new QPixmap's contents are undefined.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The order of the calls fixes the menu's order. Members are kept only for actions that update
// changes. Open window, open logs and the local metadata line are set once here.
void TrayMenu::build() {
    QMenu *menu = m_menu.get();
    menu->setObjectName(QStringLiteral("trayMenu"));
    m_status = addText(menu, QStringLiteral("trayStatus"));
    menu->addSeparator();
    m_language = addText(menu, QStringLiteral("trayLanguage"));
    m_screenAwareness =
        addToggle(menu, TrayMenuModel::screenAwarenessText, QStringLiteral("trayScreenAwareness"),
                  [this](bool on) { m_model.setScreenAwareness(on); });
    m_launchAtLogin = addToggle(menu, TrayMenuModel::launchAtLoginText, QStringLiteral("trayLaunchAtLogin"),
                                [this](bool on) { m_model.setLaunchAtLogin(on); });
    m_needsAttention =
        addButton(menu, TrayMenuModel::needsAttentionText, QStringLiteral("trayNeedsAttention"),
                  [this] { m_model.openLoginItemSettings(); });
    menu->addSeparator();
    addButton(menu, TrayMenuModel::openWindowText, QStringLiteral("trayOpenWindow"),
              [this] { m_model.openMainWindow(); });
    m_checkForUpdates =
        addButton(menu, TrayMenuModel::checkForUpdatesText, QStringLiteral("trayCheckForUpdates"),
                  [this] { m_model.checkForUpdates(); });

    QMenu *diagnostics = menu->addMenu(TrayMenuModel::pasteDiagnosticsText);
    diagnostics->setObjectName(QStringLiteral("trayPasteDiagnostics"));
    m_pasteLogging =
        addToggle(diagnostics, TrayMenuModel::pasteLoggingText, QStringLiteral("trayPasteLogging"),
                  [this](bool on) { m_model.setPasteLogging(on); });
    m_keepClipboard =
        addToggle(diagnostics, TrayMenuModel::keepClipboardText, QStringLiteral("trayKeepClipboard"),
                  [this](bool on) { m_model.setKeepClipboard(on); });
    addText(diagnostics, QStringLiteral("trayLocalMetadata"))->setText(TrayMenuModel::localMetadataText);
    diagnostics->addSeparator();
    m_markFailed = addButton(diagnostics, TrayMenuModel::markFailedText, QStringLiteral("trayMarkFailed"),
                             [this] { m_model.markLastPasteFailed(); });
    addButton(diagnostics, TrayMenuModel::openLogsText, QStringLiteral("trayOpenLogs"),
              [this] { m_model.openDiagnosticLogs(); });

    m_copyLatest = addButton(menu, TrayMenuModel::copyLatestText, QStringLiteral("trayCopyLatest"),
                             [this] { m_model.copyLatestDictation(); });
    menu->addSeparator();
    m_version = addText(menu, QStringLiteral("trayVersion"));
    m_quit = addButton(menu, TrayMenuModel::quitText, QStringLiteral("trayQuit"), [this] { m_model.quit(); });
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);

    // Some hosts never say that the menu opens; the model also reads its state on activation and a poll.
    connect(menu, &QMenu::aboutToShow, &m_model, &TrayMenuModel::refreshShownState);
}

// A disabled action serves as a line of text that cannot be clicked. Its text is filled later by
// update or by the caller.
QAction *TrayMenu::addText(QMenu *menu, const QString &name) {
    QAction *action = menu->addAction(QString());
    action->setObjectName(name);
    action->setEnabled(false);
    return action;
}

// The model action is moved into the slot. update runs right after it, so the menu shows the
// result even when the model does not emit changed.
QAction *TrayMenu::addButton(QMenu *menu, const QString &text, const QString &name,
                             std::function<void()> act) {
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, act = std::move(act)] {
        act();
        update();
    });
    return action;
}

// The slot passes the new check state to the model. Like addButton, it updates right after the
// model acts.
QAction *TrayMenu::addToggle(QMenu *menu, const QString &text, const QString &name,
                             std::function<void(bool)> act) {
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    // The toolkit flips the check before this runs; the check is set again from what the model reports.
    connect(action, &QAction::triggered, this, [this, act = std::move(act)](bool checked) {
        act(checked);
        update();
    });
    return action;
}

// Called both from the constructor and from trayHostSettled. The guard keeps a second call from
// making a second icon. The icon starts from m_iconFilled, so a recording that began before the
// host settled shows as filled.
void TrayMenu::showIcon() {
    if (m_icon)
        return;
    m_icon = new QSystemTrayIcon(microphoneIcon(m_iconFilled), this);
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    m_icon->setToolTip(QStringLiteral("Quillora"));
    m_icon->setContextMenu(m_menu.get());
    // A click on the icon opens the same menu: the icon stands for a menu, not a window.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        m_model.refreshShownState();
        // Only a plain click pops the menu at the cursor; a context click already gets it through
        // setContextMenu. Every activation first has the model read its state.
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    m_icon->show();
}

void TrayMenu::update() {
    m_status->setText(m_model.statusText());
    m_language->setText(m_model.languageText());
    m_screenAwareness->setChecked(m_model.screenAwarenessChecked());
    m_launchAtLogin->setChecked(m_model.launchAtLoginChecked());
    m_launchAtLogin->setEnabled(m_model.launchAtLoginEnabled());
    m_needsAttention->setVisible(m_model.needsAttentionVisible());
    m_checkForUpdates->setEnabled(m_model.checkForUpdatesEnabled());
    m_pasteLogging->setChecked(m_model.pasteLoggingChecked());
    m_keepClipboard->setChecked(m_model.keepClipboardChecked());
    m_keepClipboard->setEnabled(m_model.keepClipboardEnabled());
    m_markFailed->setEnabled(m_model.markFailedEnabled());
    m_copyLatest->setEnabled(m_model.copyLatestEnabled());
    m_version->setText(m_model.versionLine());
    // The icon is rendered again only when the recording state flips, because microphoneIcon
    // paints six pixmaps. m_iconFilled is stored even before the icon exists, so showIcon can use
    // it later.
    const bool filled = m_model.isRecording();
    if (m_icon && filled != m_iconFilled)
        m_icon->setIcon(microphoneIcon(filled));
    m_iconFilled = filled;
}
