// SPDX-License-Identifier: MIT
#pragma once

#include "paste/SessionInserter.h"

#include <QList>
#include <utility>

// Records what would have been pasted, and where.
class FakeSessionInserter final : public SessionInserter {
public:
    struct Insertion {
        QString plainText;
        QString html;
        std::optional<RunningApplication> target;
        QUuid session;
    };

    void insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                         const QUuid &session) override {
        insertions.append({text, {}, target, session});
    }
    void insertFormattedText(const QString &plainText, const QString &html,
                             const std::optional<RunningApplication> &target, const QUuid &session) override {
        insertions.append({plainText, html, target, session});
    }
    void setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) override {
        pasteNotPosted = std::move(handler);
    }

    QList<Insertion> insertions;
    std::function<void(const QUuid &session)> pasteNotPosted;
};
