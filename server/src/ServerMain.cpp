// SPDX-License-Identifier: MIT
#include "ServerMain.h"

#include "ServerApp.h"
#include "Settings.h"
#include "StopDuringStart.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// What the signal's thread and the start share; it outlives the start (the thread may still run then).
struct Stop {
    std::mutex mutex;
    // The stop signal, once it has come.
    int signal = 0;
    // Set once the start is over.
    ServerApp *serving = nullptr;
    StopDuringStart start;
};

int stoppedDuringStart(int signal) {
    std::cerr << "quillora-server stopped during its start" << std::endl;
    return 128 + signal;
}

// Takes the first SIGTERM or SIGINT: a stop of the server, or of its start. Either ends the process at the
// latest `bound` after the signal, before a service manager kills it.
void awaitStop(const std::shared_ptr<Stop> &stop, sigset_t signals, std::chrono::seconds bound) {
    int signal = 0;
    sigwait(&signals, &signal);
    bool serving = false;
    {
        const std::lock_guard lock(stop->mutex);
        stop->signal = signal;
        serving = stop->serving != nullptr;
        if (serving) {
            std::cerr << "quillora-server stopping" << std::endl;
            stop->serving->stop();
        }
    }
    if (!serving) {
        std::cerr << "quillora-server stopping during its start" << std::endl;
        // A cancel that reaches the database between two statements ends neither, so it is sent again
        // until the start has unwound; on a thread of its own, since a database host that stopped lets a
        // cancel wait for its connection.
        std::thread([stop] {
            for (;;) {
                stop->start.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        }).detach();
    }
    std::this_thread::sleep_for(bound);
    // What still runs is dropped, and the connections it would answer close with the process (the database
    // rolls back a transaction that had not committed).
    if (serving) {
        std::cerr << "quillora-server stopped with requests unanswered after " << bound.count() << " seconds"
                  << std::endl;
        std::_Exit(0);
    }
    std::cerr << "quillora-server stopped during its start, still waiting after " << bound.count()
              << " seconds" << std::endl;
    std::_Exit(128 + signal);
}

} // namespace

int ServerMain::run(const std::vector<std::string> &arguments, const WallClock &clock) {
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << Settings::usage();
        return 0;
    }
    // Blocked in every thread; the signal thread below takes them synchronously.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    umask(077); // the database, key and mail are private to the server's user
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::optional<Settings> settings;
    std::chrono::seconds stopTimeout{};
    try {
        settings.emplace(Settings::load(arguments));
        stopTimeout = std::chrono::seconds(settings->integer("stop-timeout-seconds", 1, 3600));
    } catch (const std::exception &error) {
        std::cerr << "error: " << error.what() << std::endl;
        return 2;
    }
    const auto stop = std::make_shared<Stop>();
    std::thread(awaitStop, stop, stopSignals, stopTimeout).detach();
    std::unique_ptr<ServerApp> app;
    try {
        app = std::make_unique<ServerApp>(*settings, clock, stop->start);
    } catch (const std::exception &error) {
        const std::lock_guard lock(stop->mutex);
        if (stop->signal != 0)
            return stoppedDuringStart(stop->signal);
        std::cerr << "error: " << error.what() << std::endl;
        return 2;
    }
    {
        const std::lock_guard lock(stop->mutex);
        if (stop->signal != 0)
            return stoppedDuringStart(stop->signal);
        stop->serving = app.get();
    }
    const bool served = app->run();
    app.reset();
    curl_global_cleanup();
    return served ? 0 : 1;
}
