// SPDX-License-Identifier: MIT
#include "FakeProcessKeyTrace.h"

FakeProcessKeyTrace::FakeTap::FakeTap(FakeProcessKeyTrace &owner, qint64 processId, Handler handler)
    : owner(owner)
    , processId(processId)
    , handler(std::move(handler)) {}

FakeProcessKeyTrace::FakeTap::~FakeTap() {
    owner.taps.removeAll(this);
}

std::unique_ptr<ProcessKeyTrace::Tap> FakeProcessKeyTrace::createTap(qint64 processId, Handler handler) {
    if (!available)
        return nullptr;
    ++created;
    auto tap = std::make_unique<FakeTap>(*this, processId, std::move(handler));
    taps.append(tap.get());
    return tap;
}

void FakeProcessKeyTrace::deliver(qint64 processId, const TracedKeyEvent &event) {
    for (FakeTap *tap : QList<FakeTap *>(taps)) {
        if (tap->enabled && tap->processId == processId)
            tap->handler(event);
    }
}

FakeProcessKeyTrace::FakeTap *FakeProcessKeyTrace::tap(qint64 processId) const {
    for (FakeTap *tap : taps) {
        if (tap->processId == processId)
            return tap;
    }
    return nullptr;
}
