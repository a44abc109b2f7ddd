// SPDX-License-Identifier: MIT
#pragma once

// The process's own heap.
class ProcessMemory final {
public:
    // Gives the C heap's free pages back to the system. The allocator keeps what the start-up freed for
    // later allocations, which an application that then sleeps most of the day never makes.
    static void releaseFreeHeap();
};
