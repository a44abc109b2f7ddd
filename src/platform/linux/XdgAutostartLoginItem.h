// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginItemService.h"

#include <QStringList>

// The login item as an XDG autostart entry, `quillora.desktop` in the user's autostart folder. "Requires
// approval" never occurs on a Linux desktop.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // `program` is what the entry starts; `userFolder` is $XDG_CONFIG_HOME/autostart and `systemFolders`
    // the autostart folders under $XDG_CONFIG_DIRS.
    XdgAutostartLoginItem(QString program, QString userFolder, QStringList systemFolders);
    // The folders of the current environment.
    static QString userAutostartFolder();
    static QStringList systemAutostartFolders();

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    QString entryPath() const;
    // The Exec value of the Desktop Entry specification for one program without arguments, and back.
    static QString execValue(const QString &program);
    static std::optional<QString> programOfExec(const QString &exec);

private:
    std::optional<QString> writeEntry(const QStringList &lines);

    QString m_program;
    QString m_userFolder;
    QStringList m_systemFolders;
};
