// SPDX-License-Identifier: MIT
#include "overlay/OverlayPresentation.h"

#include <gtest/gtest.h>

namespace {

using Kind = OverlayState::Kind;
using Mode = SharedConfig::DictationMode;

} // namespace

TEST(OverlayPresentationTest, TitleHintAndPartsPerState) {
    struct Case {
        OverlayState state;
        bool editing;
        const char *title;
        const char *hint;
        bool stop;
        bool busy;
        bool editable;
        bool badge;
        bool done;
    };
    const Case cases[] = {
        {OverlayState::of(Kind::preparing), false, "Connecting…", "Connecting your microphone…", true, true,
         false, false, false},
        {OverlayState::of(Kind::listening), false, "Listening", "Release to insert · Click words to correct",
         true, false, true, true, false},
        {OverlayState::of(Kind::promptListening), true, "Listening", "Your corrections stay as you speak.",
         true, false, true, false, true},
        {OverlayState::of(Kind::processing), false, "Working…",
         "Your text will be inserted as soon as it’s ready.", false, true, false, false, false},
        {OverlayState::of(Kind::processing), true, "Review transcript", "Review your words, then click Done.",
         true, false, true, false, true},
        {OverlayState::messageState(QStringLiteral("No speech")), false, "No speech",
         "Release to insert · Click words to correct", false, false, false, false, false},
        {OverlayState::modeChanged(false), false, "Screen awareness off",
         "Release to insert · Click words to correct", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        const OverlayPresentation p = OverlayPresentation::of(c.state, c.editing, Mode::raw, true);
        EXPECT_EQ(p.title, QString::fromUtf8(c.title)) << c.title;
        EXPECT_EQ(p.hint, QString::fromUtf8(c.hint)) << c.title;
        EXPECT_EQ(p.showsStopButton, c.stop) << c.title;
        EXPECT_EQ(p.busy, c.busy) << c.title;
        EXPECT_EQ(p.editable, c.editable) << c.title;
        EXPECT_EQ(p.showsModeBadge, c.badge) << c.title;
        EXPECT_EQ(p.showsDone, c.done) << c.title;
        EXPECT_EQ(p.footerVisible, c.state.kind != Kind::message) << c.title;
    }
}

TEST(OverlayPresentationTest, PlaceholderBadgeAndSpinnerTexts) {
    const auto listening =
        OverlayPresentation::of(OverlayState::of(Kind::listening), false, Mode::composer, true);
    EXPECT_EQ(listening.placeholder, QStringLiteral("Your words appear here…"));
    EXPECT_EQ(listening.modeBadgeSymbol, QStringLiteral("macwindow"));
    EXPECT_EQ(listening.modeBadgeHelp, QStringLiteral("Screen awareness on"));
    const auto raw = OverlayPresentation::of(OverlayState::of(Kind::listening), false, Mode::raw, false);
    EXPECT_TRUE(raw.placeholder.isEmpty());
    EXPECT_EQ(raw.modeBadgeSymbol, QStringLiteral("waveform"));
    EXPECT_EQ(raw.modeBadgeHelp, QStringLiteral("Speech to text"));

    // A message reads as the placeholder too; busy states show the spinner's text instead.
    const auto message =
        OverlayPresentation::of(OverlayState::messageState(QStringLiteral("Oops")), false, Mode::raw, true);
    EXPECT_EQ(message.placeholder, QStringLiteral("Oops"));
    const auto preparing = OverlayPresentation::of(OverlayState::of(Kind::preparing), false, Mode::raw, true);
    EXPECT_TRUE(preparing.placeholder.isEmpty());
    EXPECT_EQ(preparing.processingLabel, QStringLiteral("Getting ready to listen"));
    EXPECT_EQ(
        OverlayPresentation::of(OverlayState::of(Kind::processing), false, Mode::raw, true).processingLabel,
        QStringLiteral("Processing your words"));
    EXPECT_EQ(OverlayPresentation::of(OverlayState::modeChanged(true), false, Mode::raw, true).noticeText,
              QStringLiteral("Screen awareness on"));
}
