// SPDX-License-Identifier: MIT
#include "overlay/OverlayController.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeOverlayPanel.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "overlay/OverlayPanel.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using Kind = OverlayState::Kind;
using Mode = SharedConfig::DictationMode;

class OverlayControllerTest : public ::testing::Test {
protected:
    VirtualClock clock;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    OverlayModel model;
    FakeOverlayPanel *panel = nullptr;
    int panelsBuilt = 0;
    OverlayController controller{model, clock, diagnostics.log, [this](OverlayModel &) {
                                     ++panelsBuilt;
                                     auto made = std::make_unique<FakeOverlayPanel>();
                                     panel = made.get();
                                     return made;
                                 }};

    QStringList loggedEvents() {
        diagnostics.log.waitUntilIdle();
        QFile file(diagnostics.log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList events;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.contains("\"event\""))
                events << QString::fromUtf8(line);
        return events;
    }
};

} // namespace

TEST_F(OverlayControllerTest, PrepareBuildsOnceAndLogsOnce) {
    controller.prepareOverlay();
    controller.prepareOverlay();
    EXPECT_EQ(panelsBuilt, 1);
    EXPECT_EQ(panel->calls, QStringList{QStringLiteral("layout")});
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(model.state().kind, Kind::preparing);
    const QStringList events = loggedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].contains(QStringLiteral("\"overlay_prepared\"")));
    EXPECT_TRUE(events[0].contains(QStringLiteral("\"elapsed_ms\":\"0\"")));
}

TEST_F(OverlayControllerTest, SizeAndPlacePerState) {
    panel = nullptr;
    controller.showPreparing(Mode::raw);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->calls.last(), QStringLiteral("front flushed"));
    EXPECT_EQ(panel->size, QSize(464, 220));
    EXPECT_FALSE(panel->clickThrough);
    // Centred, its bottom 88 above the bottom of the available area (a dock of 60 at the bottom).
    panel->screenArea = QRect(0, 0, 1920, 1020);
    controller.showListening(Mode::composer, true);
    EXPECT_EQ(panel->position, QPoint(960 - 232, 1020 - 88 - 220));
    EXPECT_EQ(panel->calls.last(), QStringLiteral("front"));
    EXPECT_EQ(model.state().kind, Kind::promptListening);

    controller.showModeChanged(true);
    EXPECT_EQ(panel->size, QSize(328, 116));
    EXPECT_TRUE(panel->clickThrough);
    EXPECT_EQ(panel->position, QPoint(960 - 164, 1020 - 88 - 116));
    EXPECT_EQ(model.state(), OverlayState::modeChanged(true));

    // Without a screen the panel stays where it was.
    panel->screenArea.reset();
    controller.showOverlayMessage(QStringLiteral("No microphone"));
    EXPECT_EQ(panel->size, QSize(464, 220));
    EXPECT_FALSE(panel->clickThrough);
    EXPECT_EQ(panel->position, QPoint(960 - 164, 1020 - 88 - 116));
}

TEST_F(OverlayControllerTest, TransientStatesHideAfterTheirDelay) {
    controller.showOverlayMessage(QStringLiteral("First"));
    clock.advance(1.0);
    controller.showOverlayMessage(QStringLiteral("Second"));
    clock.advance(2.1);
    EXPECT_TRUE(panel->visible);
    clock.advance(0.1);
    EXPECT_FALSE(panel->visible);

    controller.showModeChanged(false);
    clock.advance(0.99);
    EXPECT_TRUE(panel->visible);
    clock.advance(0.01);
    EXPECT_FALSE(panel->visible);
}

TEST_F(OverlayControllerTest, NewDictationOutlivesTheMessageTimer) {
    controller.showOverlayMessage(QStringLiteral("Try again"));
    clock.advance(1.5);
    controller.showPreparing(Mode::composer);
    clock.advance(5.0);
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(model.state().kind, Kind::preparing);
}

TEST_F(OverlayControllerTest, ReleasedControllerIgnoresItsTimers) {
    auto owned = std::make_unique<OverlayController>(
        model, clock, diagnostics.log, [](OverlayModel &) { return std::make_unique<FakeOverlayPanel>(); });
    owned->showOverlayMessage(QStringLiteral("Bye"));
    owned.reset();
    // The message's hide is still due after the controller went, so the run below reaches it.
    EXPECT_EQ(clock.pendingCount(), 1u);
    // The message's hide would end the editing; the model outlives the controller.
    model.setEditing(true);
    clock.advance(OverlayController::messageDuration + 1.0);
    EXPECT_TRUE(model.isEditing());
}

TEST_F(OverlayControllerTest, ShowPreparingStartsAFreshCard) {
    controller.showListening(Mode::raw, false);
    model.setText(QStringLiteral("edited words"));
    model.audio().setLevel(0.7);
    model.setEditing(true);
    panel->key = true;
    panel->calls.clear();

    controller.showPreparing(Mode::composer);
    EXPECT_FALSE(model.isEditing());
    EXPECT_TRUE(model.text().isEmpty());
    EXPECT_EQ(model.audio().level(), 0);
    EXPECT_EQ(model.mode(), Mode::composer);
    EXPECT_FALSE(panel->key);
    // Editing ends first (the focus goes back, the card stays up), then the editor is emptied.
    EXPECT_EQ(panel->calls,
              (QStringList{QStringLiteral("clear focus"), QStringLiteral("out"), QStringLiteral("front"),
                           QStringLiteral("clear text"), QStringLiteral("front flushed")}));
}

TEST_F(OverlayControllerTest, MessageKeepsEditingAndHideEndsIt) {
    controller.showListening(Mode::raw, false);
    model.setEditing(true);
    controller.showOverlayMessage(QStringLiteral("Rewriting failed"));
    EXPECT_TRUE(model.isEditing());
    controller.hideOverlay();
    EXPECT_FALSE(model.isEditing());
    EXPECT_FALSE(panel->visible);
}
