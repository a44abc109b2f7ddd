// SPDX-License-Identifier: MIT
#include "DesktopTools.h"

#include "TestEnvironment.h"
#include "Wait.h"

#include <QFile>
#include <QProcess>

namespace desktop {

QByteArray run(const QString &program, const QStringList &arguments, bool *succeeded) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60);
    if (succeeded)
        *succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments) {
    bool succeeded = false;
    run(QStringLiteral("xdotool"), arguments, &succeeded);
    return succeeded;
}

QByteArray clipboard(const QString &type, const QString &selection) {
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), selection, QStringLiteral("-o"), QStringLiteral("-t"), type});
}

// xclip serves the selection from a background child, which may take it after its parent has exited:
// wait until the clipboard offers the type.
bool ownClipboard(const QString &type, const QByteArray &bytes, const QString &selection) {
    bool succeeded = false;
    run(QStringLiteral("xclip"),
        {QStringLiteral("-selection"), selection, QStringLiteral("-t"), type, QStringLiteral("-i"),
         writeFile(QStringLiteral("clipboard-input"), bytes)},
        &succeeded);
    return succeeded && waitUntil([&] {
               return clipboard(QStringLiteral("TARGETS"), selection).split('\n').contains(type.toUtf8());
           });
}

QString writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = TestEnvironment::home() + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace desktop
