// SPDX-License-Identifier: MIT
#include "platform/linux/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

void ProcessExit::withoutStaticDestructors(int status) {
    std::fflush(nullptr);
#ifdef __SANITIZE_ADDRESS__
    // The leak check runs from an exit handler, which ending the process this way skips.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
