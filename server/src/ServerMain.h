// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

class WallClock;

// The server's process: settings from the command line, QUILLORA_SERVER_* and a config file; serves
// until SIGTERM or SIGINT, then answers the requests in flight for up to stop-timeout-seconds.
class ServerMain final {
public:
    ServerMain() = delete;

    // The exit status: 0 after a clean stop, 1 when it cannot listen, 2 for unusable settings.
    static int run(const std::vector<std::string> &arguments, const WallClock &clock);
};
