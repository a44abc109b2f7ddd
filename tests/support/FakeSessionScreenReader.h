// SPDX-License-Identifier: MIT
#pragma once

#include "screen/SessionScreenReader.h"

#include <QList>

// Keeps each capture's completion for the test to call.
class FakeSessionScreenReader final : public SessionScreenReader {
public:
    struct Capture {
        qint32 processId;
        bool compact;
        std::function<void(QString)> completion;
    };

    void capture(qint32 processId, bool compact, std::function<void(QString)> completion) override {
        captures.append({processId, compact, std::move(completion)});
    }

    QList<Capture> captures;
};
