// SPDX-License-Identifier: MIT
// The server with a clock that tests move: `--clock-file FILE` first, then the server's arguments.
#include "ServerMain.h"
#include "SteeredClock.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string offsetFile;
    if (arguments.size() >= 2 && arguments[0] == "--clock-file") {
        offsetFile = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const SteeredClock clock(offsetFile);
    return ServerMain::run(arguments, clock);
}
