// SPDX-License-Identifier: MIT
#pragma once

#include "SessionScreenReader.h"

class ScreenContextCapture;

// The screen-context capture in the role the dictation controller uses.
class ScreenContextSessionReader final : public SessionScreenReader {
public:
    explicit ScreenContextSessionReader(ScreenContextCapture &capture);

    void capture(qint32 processId, bool compact, std::function<void(QString)> completion) override;

private:
    ScreenContextCapture &m_capture;
};
