// SPDX-License-Identifier: MIT
#pragma once

#include "platform/RunningApplication.h"

#include <QtGlobal>
#include <optional>

// Synthetic key strokes into other applications.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Where the paste shortcut of the focused window takes the text from.
    enum class PasteSource { clipboard, primarySelection };

    // Posts the paste shortcut (key down, then key up), marked with `tag` so that a key trace can tell it
    // from the user's keys: into the target's window (see `Workspace::hasKeyboardFocus`) while it has the
    // keyboard focus, or to whatever application is in front without a target. Returns false when
    // nothing was posted, as while `ownShortcutHoldsKeyboard`.
    virtual bool postPasteShortcut(const std::optional<RunningApplication> &target, qint64 tag) = 0;
    // Whether a shortcut of this application holds the keyboard now, its key still down: keys posted
    // meanwhile would reach that shortcut instead of the focused window.
    virtual bool ownShortcutHoldsKeyboard() { return false; }
    // Terminals that bind no key to the clipboard paste the primary selection.
    virtual PasteSource pasteSource() { return PasteSource::clipboard; }
    // Whether the focused window may be offered HTML beside the plain text: some applications answer HTML
    // with an import dialog of their own before the text lands.
    virtual bool acceptsHtml() { return true; }
    // Learns ahead, while a paste waits for its moment, what the next post needs to know of the focused
    // window; that post uses it only while the focus has not moved since.
    virtual void preparePasteShortcut() {}
};
