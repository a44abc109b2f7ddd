// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What the overlay card shows. Equality compares the case and its payload.
struct OverlayState {
    enum class Kind { message, modeChanged, preparing, listening, promptListening, processing };

    Kind kind = Kind::listening;
    QString message;          // for `message`
    bool screenAware = false; // for `modeChanged`

    static OverlayState messageState(QString text) { return {Kind::message, std::move(text), false}; }
    static OverlayState modeChanged(bool screenAware) { return {Kind::modeChanged, {}, screenAware}; }
    static OverlayState of(Kind kind) { return {kind, {}, false}; }

    bool operator==(const OverlayState &) const = default;
};
