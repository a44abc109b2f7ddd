// SPDX-License-Identifier: MIT
#pragma once

// Ends the process once everything of its own is torn down, without the destructors of static objects.
// Qt Multimedia 6.4 keeps its PulseAudio context in a static object whose destructor disconnects the context
// without holding the lock of the context's mainloop thread; a server event that arrives meanwhile corrupts
// the mainloop and aborts the process after main has returned.
class ProcessExit final {
public:
    // Flushes the C streams, checks for leaks in a sanitizer build, then ends the process with `status`.
    [[noreturn]] static void withoutStaticDestructors(int status);
};
