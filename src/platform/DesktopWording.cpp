// SPDX-License-Identifier: MIT
#include "platform/DesktopWording.h"

#include <QStringList>

QString DesktopWording::text(Text text) {
    switch (text) {
    case Text::controlKey:
        return QStringLiteral("Ctrl");
    case Text::optionKey:
        return QStringLiteral("Alt");
    case Text::shiftKey:
        return QStringLiteral("Shift");
    case Text::commandKey:
        return QStringLiteral("Super");
    case Text::returnKey:
        return QStringLiteral("Return");
    case Text::tabKey:
        return QStringLiteral("Tab");
    case Text::escapeKey:
        return QStringLiteral("Esc");
    case Text::useHoldKey:
        return QStringLiteral("Use %1");
    case Text::holdKeyDetail:
        return QStringLiteral("Use the %1 key on your keyboard.");
    case Text::modifierRequired:
        return QStringLiteral("Include Ctrl, Alt or Super with a key.");
    case Text::recheckHelp:
        return QStringLiteral(
            "After granting, or switching accessibility on in your desktop's settings, click "
            "Re-check below.");
    case Text::accessibilityHelp:
        return QStringLiteral("Grant switches on desktop accessibility (AT-SPI) in an X11 session. Your "
                              "desktop's own switch is in GNOME Settings › Accessibility or KDE System "
                              "Settings › Accessibility.");
    case Text::openLoginItems:
        return QStringLiteral("Open Autostart Settings…");
    case Text::loginItemRequiresApproval:
        return QStringLiteral(
            "Allow Quillora in your desktop's autostart settings to enable automatic launch.");
    case Text::loginItemNotFound:
        return QStringLiteral("Quillora couldn’t find its autostart entry. Try enabling it again from your "
                              "installed Quillora app.");
    case Text::loginItemCheck:
        return QStringLiteral("Check Quillora in your desktop's autostart settings.");
    case Text::moveBeforeLaunchAtLogin:
        return QStringLiteral(
            "Move Quillora to ~/Applications and open that copy to enable automatic launch.");
    case Text::gateTitle:
        return QStringLiteral("Move Quillora to ~/Applications");
    case Text::gateInstalledCopy:
        return QStringLiteral("You're running the AppImage from a read-only volume. Quillora can only update "
                              "itself and start at login when it runs from ~/Applications, where you've "
                              "already installed it. Open that copy to continue.");
    case Text::gateNotInstalled:
        return QStringLiteral("You're running Quillora's AppImage from a read-only volume. It can't update "
                              "itself or start at login until it lives in ~/Applications. Move it there and "
                              "Quillora will reopen automatically.");
    case Text::gateMoveButton:
        return QStringLiteral("Move to ~/Applications & relaunch");
    case Text::gateShowInFiles:
        return QStringLiteral("Show in Files");
    case Text::gateMoveFailedAdvice:
        return QStringLiteral("Copy the AppImage into ~/Applications, then launch it from there.");
    }
    return {};
}

QString DesktopWording::text(Text text, const QString &holdKeyName) {
    return DesktopWording::text(text).arg(holdKeyName);
}

QString DesktopWording::keysymLabel(const QString &keysym) {
    if (keysym == u"ISO_Level3_Shift")
        return QStringLiteral("AltGr");
    QString name = keysym.startsWith(u"XF86") ? keysym.mid(4) : keysym;
    QString side;
    if (name.endsWith(u"_L"))
        side = QStringLiteral("Left ");
    else if (name.endsWith(u"_R"))
        side = QStringLiteral("Right ");
    if (!side.isEmpty())
        name.chop(2);
    if (name == u"Control")
        name = text(Text::controlKey);
    else if (name.size() == 1)
        name = name.toUpper();
    name.replace(u'_', u' ');
    return side + name;
}

QString DesktopWording::joinShortcut(const QStringList &names) {
    return names.join(u'+');
}
