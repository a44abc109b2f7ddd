// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

// Reads the text of another application's window for a screen-aware dictation.
class SessionScreenReader {
public:
    virtual ~SessionScreenReader() = default;

    // Hands the text (possibly empty) to `completion` exactly once, on the main thread.
    virtual void capture(qint32 processId, bool compact, std::function<void(QString)> completion) = 0;
};
