// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The Linux wording of every text that would otherwise name a macOS key or place: the keys as a PC
// keyboard labels them, and the desktop's own places for permissions, programs started at login and the
// installed AppImage. docs/wording.md lists each text by its name here; a test keeps the two the same.
class DesktopWording final {
    Q_GADGET

public:
    enum class Text {
        controlKey,
        optionKey,
        shiftKey,
        commandKey,
        returnKey,
        tabKey,
        escapeKey,
        useHoldKey,
        holdKeyDetail,
        modifierRequired,
        recheckHelp,
        accessibilityHelp,
        openLoginItems,
        loginItemRequiresApproval,
        loginItemNotFound,
        loginItemCheck,
        moveBeforeLaunchAtLogin,
        gateTitle,
        gateInstalledCopy,
        gateNotInstalled,
        gateMoveButton,
        gateShowInFiles,
        gateMoveFailedAdvice,
    };
    Q_ENUM(Text)

    // "%1" in a text stands for the hold-to-talk key's name.
    static QString text(Text text);
    // A text with the hold-to-talk key's name in it.
    static QString text(Text text, const QString &holdKeyName);
    // How a keyboard labels the key of this keysym (xkb's name): "Right Ctrl" for Control_R, "Fn" for
    // XF86Fn, "AltGr" for ISO_Level3_Shift; otherwise the name read as words, a side suffix as a prefix.
    static QString keysymLabel(const QString &keysym);
    // How Linux desktops join a shortcut's names: "Ctrl+Alt+X".
    static QString joinShortcut(const QStringList &names);
};
