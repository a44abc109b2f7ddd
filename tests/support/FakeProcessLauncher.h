// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessLauncher.h"

#include <QList>
#include <functional>

// Records the programs asked for; none is started.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        bool waited = false;

        bool operator==(const Launch &) const = default;
    };

    bool run(const QString &program, const QStringList &arguments) override {
        return record({program, arguments, true});
    }
    bool start(const QString &program, const QStringList &arguments) override {
        return record({program, arguments, false});
    }

    bool startsSucceed = true;
    QList<Launch> launches;
    // Called at every launch, before it is answered.
    std::function<void(const Launch &)> onLaunch;

private:
    bool record(const Launch &launch) {
        launches.append(launch);
        if (onLaunch)
            onLaunch(launch);
        return startsSucceed;
    }
};
