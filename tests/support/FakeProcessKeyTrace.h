// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ProcessKeyTrace.h"

#include <QList>

// Taps that the test feeds with events; creation fails while `available` is false.
class FakeProcessKeyTrace final : public ProcessKeyTrace {
public:
    class FakeTap final : public Tap {
    public:
        FakeTap(FakeProcessKeyTrace &owner, qint64 processId, Handler handler);
        ~FakeTap() override;
        void setEnabled(bool value) override { enabled = value; }

        FakeProcessKeyTrace &owner;
        const qint64 processId;
        const Handler handler;
        bool enabled = false;
    };

    std::unique_ptr<Tap> createTap(qint64 processId, Handler handler) override;

    // Hands the event to every enabled tap on the process.
    void deliver(qint64 processId, const TracedKeyEvent &event);
    FakeTap *tap(qint64 processId) const;

    bool available = true;
    QList<FakeTap *> taps;
    int created = 0;
};
