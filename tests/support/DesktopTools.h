// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Other programs of the test session's desktop, run from tests: xclip, xdotool and files in the test's home.
namespace desktop {

// Runs a program to its end while this process goes on serving the clipboard it may own.
QByteArray run(const QString &program, const QStringList &arguments, bool *succeeded = nullptr);
// Whether xdotool ran the command line successfully.
bool xdotool(const QStringList &arguments);
// The CLIPBOARD selection's content of `type`, as xclip reads it.
QByteArray clipboard(const QString &type);
// Another process takes the clipboard with one type; true once the clipboard offers it.
bool ownClipboard(const QString &type, const QByteArray &bytes);
// Writes a file of that name in the test's home; returns its path.
QString writeFile(const QString &name, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace desktop
