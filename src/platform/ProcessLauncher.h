// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Starting other programs.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Runs `program` and blocks until it has exited; false when it could not be started. The exit
    // status is not read.
    virtual bool run(const QString &program, const QStringList &arguments) = 0;
    // Starts `program` on its own; false when it could not be started.
    virtual bool start(const QString &program, const QStringList &arguments) = 0;
};
