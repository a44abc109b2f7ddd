// SPDX-License-Identifier: MIT
#pragma once

#include "KeyPoster.h"

#include <QList>
#include <functional>

class FakeKeyPoster final : public KeyPoster {
public:
    struct Post {
        std::optional<qint64> processId;
        qint64 tag;
    };

    bool postPasteShortcut(std::optional<qint64> processId, qint64 tag) override {
        if (!succeeds)
            return false;
        posts.append({processId, tag});
        if (onPost)
            onPost();
        return true;
    }

    void preparePasteShortcut() override { ++prepares; }

    bool succeeds = true;
    int prepares = 0;
    QList<Post> posts;
    std::function<void()> onPost;
};
