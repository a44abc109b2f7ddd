// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessLauncher.h"

// Programs started with QProcess.
class QProcessLauncher final : public ProcessLauncher {
public:
    // Runs the program and waits until it ends; true when it started.
    bool run(const QString &program, const QStringList &arguments) override;
    // Starts the program detached, without waiting; true when it started.
    bool start(const QString &program, const QStringList &arguments) override;
};
