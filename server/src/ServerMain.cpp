// SPDX-License-Identifier: MIT
#include "ServerMain.h"

#include "ServerApp.h"
#include "Settings.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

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

    std::unique_ptr<ServerApp> app;
    std::chrono::seconds stopTimeout{};
    try {
        const Settings settings = Settings::load(arguments);
        stopTimeout = std::chrono::seconds(settings.integer("stop-timeout-seconds", 1, 3600));
        app = std::make_unique<ServerApp>(settings, clock);
    } catch (const std::exception &error) {
        std::cerr << "error: " << error.what() << std::endl;
        return 2;
    }
    std::thread([&app, stopSignals, stopTimeout] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cerr << "quillora-server stopping" << std::endl;
        app->stop();
        // A stop that takes longer ends here, before a service manager kills the process: what still
        // runs is dropped, and the connections it would answer close with the process.
        std::this_thread::sleep_for(stopTimeout);
        std::cerr << "quillora-server stopped with requests unanswered after " << stopTimeout.count()
                  << " seconds" << std::endl;
        std::_Exit(0);
    }).detach();
    const bool served = app->run();
    app.reset();
    curl_global_cleanup();
    return served ? 0 : 1;
}
