// SPDX-License-Identifier: MIT
#include "overlay/EditHistory.h"
#include "overlay/TextDiff.h"

#include <gtest/gtest.h>

TEST(TextDiffTest, ChangedMiddleInCodeUnits) {
    struct Case {
        QString before;
        QString after;
        qsizetype position;
        qsizetype removed;
        QString inserted;
    };
    const Case cases[] = {
        {QStringLiteral("hello word"), QStringLiteral("hello world"), 9, 0, QStringLiteral("l")},
        {QStringLiteral("aaa"), QStringLiteral("aa"), 2, 1, QString()},
        {QStringLiteral("abc"), QStringLiteral("abc"), 3, 0, QString()},
        {QString(), QStringLiteral("new"), 0, 0, QStringLiteral("new")},
        // 😀 → 😃 share the high surrogate: only the low one is replaced.
        {QStringLiteral("I \U0001F600"), QStringLiteral("I \U0001F603"), 3, 1,
         QStringLiteral("\U0001F603").mid(1)},
    };
    for (const Case &c : cases) {
        const TextDiff diff = TextDiff::between(c.before, c.after);
        EXPECT_EQ(diff.position, c.position) << c.before.toStdString();
        EXPECT_EQ(diff.removedLength, c.removed) << c.before.toStdString();
        EXPECT_EQ(diff.inserted, c.inserted) << c.before.toStdString();
    }
}

TEST(EditHistoryTest, UndoesOnlyTheUsersEditsAroundRecognitions) {
    EditHistory history;
    // The user types " ok" after "hello world", letter by letter: one step.
    history.recordUserEdit(QStringLiteral("hello world"), QStringLiteral("hello world "));
    history.recordUserEdit(QStringLiteral("hello world "), QStringLiteral("hello world o"));
    history.recordUserEdit(QStringLiteral("hello world o"), QStringLiteral("hello world ok"));
    // A recognition rewrites the start: "hello" → "Hi there".
    history.recordOtherChange(0, 5, 8);
    const auto undone = history.undo(QStringLiteral("Hi there world ok"));
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, QStringLiteral("Hi there world"));
    EXPECT_EQ(undone->caret, 14);
    const auto redone = history.redo(undone->text);
    ASSERT_TRUE(redone);
    EXPECT_EQ(redone->text, QStringLiteral("Hi there world ok"));
}

TEST(EditHistoryTest, RecognitionOverAnEditEndsItsUndo) {
    EditHistory history;
    history.recordUserEdit(QStringLiteral("one two"), QStringLiteral("one too"));
    history.recordOtherChange(4, 3, 5);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo(QStringLiteral("one three")));

    // Older steps carry the change back through newer ones.
    history.recordUserEdit(QStringLiteral("ab"), QStringLiteral("xab"));
    history.recordUserEdit(QStringLiteral("xab"), QStringLiteral("xaby"));
    history.recordOtherChange(2, 1, 3); // "xaby" → "xaBBBy"
    auto step = history.undo(QStringLiteral("xaBBBy"));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->text, QStringLiteral("xaBBB"));
    step = history.undo(step->text);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->text, QStringLiteral("aBBB"));
}
