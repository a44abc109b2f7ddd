// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

class WallClock;

// The server's process: settings from the command line, QUILLORA_SERVER_* and a config file; serves
// until SIGTERM or SIGINT, then answers the requests in flight for up to stop-timeout-seconds. A stop
// during the start ends it within the same bound.
class ServerMain final {
public:
    ServerMain() = delete;

    // The exit status: 0 after a stop while serving, 1 when it cannot listen, 2 for unusable settings (or a
    // start that fails), 128 + the signal's number after a stop during the start (143 for SIGTERM, 130
    // for SIGINT, as a shell reports a process that the signal ended).
    static int run(const std::vector<std::string> &arguments, const WallClock &clock);
};
