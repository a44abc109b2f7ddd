// SPDX-License-Identifier: MIT
#include "overlay/EditHistory.h"
#include "overlay/TextDiff.h"

// Keeps the user's edits as two stacks of steps, each holding a position with the text it removed
// and the text it added. recordUserEdit pushes a step and empties redo. undo swaps the added text
// back for the removed text, and redo does the reverse; both go through apply, which checks that
// the expected text still sits at the position. When it does not, all history is cleared.
// recordOtherChange moves steps past changes that others made.
void EditHistory::recordUserEdit(const QString &before, const QString &after) {
    const TextDiff diff = TextDiff::between(before, after);
    if (diff.isEmpty())
        return;
    m_redo.clear();
    const QString removed = before.mid(diff.position, diff.removedLength);
    // A pure insertion right where the previous pure insertion ended extends that step: typing "a"
    // at 3 and then "b" at 4 gives one step adding "ab" at 3.
    if (!m_undo.isEmpty() && removed.isEmpty() && m_undo.last().removed.isEmpty() &&
        diff.position == m_undo.last().position + m_undo.last().added.size()) {
        m_undo.last().added += diff.inserted;
        return;
    }
    m_undo.append(Edit{diff.position, removed, diff.inserted});
}

void EditHistory::recordOtherChange(qsizetype position, qsizetype removedLength, qsizetype insertedLength) {
    m_redo.clear();
    // Each step's position is in the text as it was right after that step: carry the change back
    // through the newer steps while moving the steps it precedes.
    for (qsizetype i = m_undo.size() - 1; i >= 0; --i) {
        Edit &edit = m_undo[i];
        const qsizetype presentEnd = edit.position + edit.added.size();
        // A change after the step's present text is moved to before the step: with a step adding
        // "xy" at 10, a change at 20 continues at 18. A change wholly before the step shifts the
        // step instead. An overlap drops this step and every older one.
        if (position >= presentEnd) {
            position += edit.removed.size() - edit.added.size();
        } else if (position + removedLength <= edit.position) {
            edit.position += insertedLength - removedLength;
        } else {
            m_undo.remove(0, i + 1);
            return;
        }
    }
}

std::optional<EditHistory::Result> EditHistory::apply(const QString &current, qsizetype position,
                                                      const QString &present, const QString &replacement) {
    if (current.mid(position, present.size()) != present)
        return std::nullopt;
    return Result{current.left(position) + replacement + current.mid(position + present.size()),
                  position + replacement.size()};
}

std::optional<EditHistory::Result> EditHistory::undo(const QString &current) {
    if (m_undo.isEmpty())
        return std::nullopt;
    const Edit edit = m_undo.takeLast();
    const std::optional<Result> result = apply(current, edit.position, edit.added, edit.removed);
    if (!result) {
        clear();
        return std::nullopt;
    }
    m_redo.append(edit);
    return result;
}

std::optional<EditHistory::Result> EditHistory::redo(const QString &current) {
    if (m_redo.isEmpty())
        return std::nullopt;
    const Edit edit = m_redo.takeLast();
    const std::optional<Result> result = apply(current, edit.position, edit.removed, edit.added);
    if (!result) {
        clear();
        return std::nullopt;
    }
    m_undo.append(edit);
    return result;
}

void EditHistory::clear() {
    m_undo.clear();
    m_redo.clear();
}
