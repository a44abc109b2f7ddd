// SPDX-License-Identifier: MIT
// quillora-server: the product server.
#include "ServerMain.h"
#include "SystemClock.h"

int main(int argc, char **argv) {
    const SystemClock clock;
    return ServerMain::run({argv + 1, argv + argc}, clock);
}
