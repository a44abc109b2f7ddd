// SPDX-License-Identifier: MIT
#include "ScreenContextSessionReader.h"

#include "ScreenContextCapture.h"

ScreenContextSessionReader::ScreenContextSessionReader(ScreenContextCapture &capture)
    : m_capture(capture) {}

// Forwards unchanged and moves the completion through, so the capture alone decides when, and on
// which thread, it is called.
void ScreenContextSessionReader::capture(qint32 processId, bool compact,
                                         std::function<void(QString)> completion) {
    m_capture.capture(processId, compact, std::move(completion));
}
