// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <optional>

// Undo and redo of the user's own edits in a text that recognitions change at the same time: a
// recognition is never undone, and the user's edits stay undoable around it.
class EditHistory final {
public:
    struct Result {
        QString text;
        qsizetype caret = 0;
    };

    // The user turned `before` into `after`; consecutive typing forms one step.
    void recordUserEdit(const QString &before, const QString &after);
    // Text was replaced by something other than the user: `removedLength` units at `position` became
    // `insertedLength` units. Steps that touched the replaced range can no longer be undone.
    void recordOtherChange(qsizetype position, qsizetype removedLength, qsizetype insertedLength);
    std::optional<Result> undo(const QString &current);
    std::optional<Result> redo(const QString &current);
    void clear();
    bool canUndo() const { return !m_undo.isEmpty(); }

private:
    struct Edit {
        qsizetype position = 0;
        QString removed;
        QString added;
    };

    static std::optional<Result> apply(const QString &current, qsizetype position, const QString &present,
                                       const QString &replacement);

    QList<Edit> m_undo;
    QList<Edit> m_redo;
};
