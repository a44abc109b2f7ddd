// SPDX-License-Identifier: MIT
#include "platform/linux/ProcessMemory.h"

#include <malloc.h>

void ProcessMemory::releaseFreeHeap() {
    // A pad of 0 keeps no extra free space at the heap's top.
    malloc_trim(0);
}
