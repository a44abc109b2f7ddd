// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyPoster.h"

#include <QList>
#include <functional>

class FakeKeyPoster final : public KeyPoster {
public:
    struct Post {
        std::optional<qint64> processId;
        qint64 tag;
    };

    bool postPasteShortcut(const std::optional<RunningApplication> &target, qint64 tag) override {
        if (!succeeds || holdsKeyboard)
            return false;
        posts.append({target ? std::optional(target->processId) : std::nullopt, tag});
        if (onPost)
            onPost();
        return true;
    }

    bool ownShortcutHoldsKeyboard() override { return holdsKeyboard; }
    void preparePasteShortcut() override { ++prepares; }
    PasteSource pasteSource() override { return source; }
    bool acceptsHtml() override { return html; }

    bool succeeds = true;
    bool holdsKeyboard = false;
    PasteSource source = PasteSource::clipboard;
    bool html = true;
    int prepares = 0;
    QList<Post> posts;
    std::function<void()> onPost;
};
