// SPDX-License-Identifier: MIT
#include "ProcessMemory.h"

#include <malloc.h>

void ProcessMemory::releaseFreeHeap() {
    malloc_trim(0);
}
