// SPDX-License-Identifier: MIT
#include "app/CopyLatestModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The idle title, expected before anything is copied and again whenever a new dictation or a
// vanished output resets the copied or failed state.
const QString copyTitle = QStringLiteral("Copy latest dictation");

class CopyLatestModelTest : public ::testing::Test {
protected:
    // The model reads its output through the first callback, so a test sets this and then calls
    // outputChanged to make the model look again.
    std::optional<FormattedText> output;
    bool pasteboardWorks = true;
    // Each pasteboard write is logged as a plain and HTML pair, so a test can tell that nothing
    // was written or check exactly what was.
    QList<QStringList> copies;
    CopyLatestModel model{{
        [this] { return output; },
        [this](const QString &plain, const QString &html) {
            copies.append({plain, html});
            // Returning false makes the model treat the write as failed.
            return pasteboardWorks;
        },
    }};

    void deliver(const QString &plain) {
        // The HTML form wraps the plain text in a paragraph, so "Hello." gives "<p>Hello.</p>".
        output = FormattedText{plain, QStringLiteral("<p>") + plain + QStringLiteral("</p>")};
        model.outputChanged();
    }
};

} // namespace

TEST_F(CopyLatestModelTest, NothingToCopyYet) {
    EXPECT_FALSE(model.hasOutput());
    EXPECT_EQ(model.buttonTitle(), copyTitle);
    // With no output, copy writes nothing to the pasteboard but still ends in the failure title.
    model.copy();
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Couldn't copy. Try again."));
}

TEST_F(CopyLatestModelTest, CopiedUntilTheNextDictation) {
    deliver(QStringLiteral("Hello there."));
    model.copy();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0],
              (QStringList{QStringLiteral("Hello there."), QStringLiteral("<p>Hello there.</p>")}));
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Copied"));

    // A re-read of the same text keeps the state; a new text resets it.
    QSignalSpy changes(&model, &CopyLatestModel::changed);
    // The output is unchanged, so re-reading it emits no changed signal and keeps "Copied".
    model.outputChanged();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Copied"));
    deliver(QStringLiteral("Second one."));
    EXPECT_EQ(model.plainText(), QStringLiteral("Second one."));
    EXPECT_EQ(model.buttonTitle(), copyTitle);
}

TEST_F(CopyLatestModelTest, AFailedCopyShowsUntilTheNextAttemptOrDictation) {
    deliver(QStringLiteral("Hello."));
    pasteboardWorks = false;
    model.copy();
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Couldn't copy. Try again."));
    pasteboardWorks = true;
    model.copy();
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Copied"));

    pasteboardWorks = false;
    // This failure is not checked; the new dictation that follows must reset the title to the idle
    // one anyway.
    model.copy();
    deliver(QStringLiteral("Next."));
    EXPECT_EQ(model.buttonTitle(), copyTitle);

    // The output went away.
    output.reset();
    // Losing the output also returns the button to its idle title, not to a failure.
    model.outputChanged();
    EXPECT_FALSE(model.hasOutput());
    EXPECT_EQ(model.buttonTitle(), copyTitle);
}
