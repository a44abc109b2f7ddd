// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <optional>

// Synthetic key strokes into other applications.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Posts the paste shortcut (key down, then key up), marked with `tag` so that a key trace can tell it
    // from the user's keys: to the process `processId`, or to whatever application is in front without
    // one. Returns false when nothing was posted.
    virtual bool postPasteShortcut(std::optional<qint64> processId, qint64 tag) = 0;
    // Learns ahead, while a paste waits for its moment, what the next post needs to know of the focused
    // window; that post uses it only while the focus has not moved since.
    virtual void preparePasteShortcut() {}
};
