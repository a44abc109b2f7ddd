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
// The content of `type` of the CLIPBOARD selection (or of `selection`: "primary"), as xclip reads it.
QByteArray clipboard(const QString &type, const QString &selection = QStringLiteral("clipboard"));
// Another process takes the clipboard (or `selection`) with one type; true once it offers that type.
bool ownClipboard(const QString &type, const QByteArray &bytes,
                  const QString &selection = QStringLiteral("clipboard"));
// Writes a file of that name in the test's home; returns its path.
QString writeFile(const QString &name, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace desktop
