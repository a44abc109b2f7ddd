// SPDX-License-Identifier: MIT
// quillora-server: the product server.
#include "ServerMain.h"
#include "SystemWallClock.h"

int main(int argc, char **argv) {
    const SystemWallClock clock;
    return ServerMain::run({argv + 1, argv + argc}, clock);
}
