// SPDX-License-Identifier: MIT
// The start of the application as far as one running copy goes: prints "primary", "handed-over" or
// "failed", then "reopen" (followed by the later start's DESKTOP_STARTUP_ID, if any) for every later start
// it is handed; SIGTERM releases and quits as Quit does.
#include "platform/linux/SingleInstance.h"
#include "platform/linux/TerminationSignals.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // Before "primary" is said: a test may end the copy as soon as it reads that.
    TerminationSignals termination;
    const std::optional<QString> folder = SingleInstance::privateFolder();
    if (!folder) {
        say("failed");
        return 1;
    }
    SingleInstance instance(*folder);
    switch (instance.start(qgetenv("DESKTOP_STARTUP_ID"))) {
    case SingleInstance::Outcome::handedOver:
        say("handed-over");
        return 0;
    case SingleInstance::Outcome::failed:
        say("failed");
        return 1;
    case SingleInstance::Outcome::primary:
        say("primary");
        break;
    }
    QObject::connect(&instance, &SingleInstance::reopenRequested, [](const QByteArray &startupID) {
        say(startupID.isEmpty() ? "reopen" : ("reopen " + startupID).constData());
    });
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&instance] {
        instance.release();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
