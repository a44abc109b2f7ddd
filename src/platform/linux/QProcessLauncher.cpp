// SPDX-License-Identifier: MIT
#include "platform/linux/QProcessLauncher.h"

#include <QProcess>

bool QProcessLauncher::run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // -1 waits without a limit; false only when the program could not be started.
    if (!process.waitForStarted(-1))
        return false;
    // The exit status is not checked, so a program that started counts as success.
    process.waitForFinished(-1);
    return true;
}

bool QProcessLauncher::start(const QString &program, const QStringList &arguments) {
    return QProcess::startDetached(program, arguments);
}
