// SPDX-License-Identifier: MIT
#include "DictationRig.h"
#include "FakeApplicationActivations.h"
#include "FakeHotkeySettings.h"
#include "FakeKeyboardLayout.h"
#include "FakeLocalKeyMonitor.h"
#include "FakeMotionPreference.h"
#include "Wait.h"
#include "app/DictationSettingsModel.h"
#include "app/HotkeyRecorder.h"
#include "app/PracticeStepModel.h"
#include "style/MacStyleColors.h"
#include "ui/DictationSettings.h"
#include "ui/HotkeyRecorderButton.h"
#include "ui/KeycapRow.h"
#include "ui/MacActionButton.h"
#include "ui/MacCard.h"
#include "ui/PracticeEditor.h"
#include "ui/PracticeStep.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Mode = SharedConfig::DictationMode;

class PracticeStepViewTest : public ::testing::Test, protected DictationRig {
protected:
    PracticeStepViewTest() {
        ownWindows.active = true;
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(page);
        window.resize(900, 900);
    }
    ~PracticeStepViewTest() override { delete page; }

    template <typename T> T *find(const char *name) {
        return page->findChild<T *>(QString::fromLatin1(name));
    }

    FakeHotkeySettings hotkeys;
    FakeKeyboardLayout layout;
    FakeApplicationActivations activations;
    QWidget window;
    PracticeStep *page =
        new PracticeStep(new PracticeStepModel({controller, hotkeys.polished, layout, workspace, activations,
                                                QUrl(QStringLiteral("https://q.example/"))}));
};

} // namespace

TEST_F(PracticeStepViewTest, DictationLandsAtTheCaretOfTheEditorWithoutAnUndoStep) {
    window.show();
    auto *editor = find<PracticeEditor>("practiceEditor");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(find<QLabel>("practicePlaceholder")->isVisible());
    QTest::keyClicks(editor, QStringLiteral("Hi Tovi!"));
    EXPECT_FALSE(find<QLabel>("practicePlaceholder")->isVisible());
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    listen(Mode::raw);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_FALSE(find<MacActionButton>("clearButton")->isEnabled());
    EXPECT_EQ(find<QLabel>("practiceStatus")->accessibleDescription(), controller.practiceStatus());
    recognize(QStringLiteral("Sam"));
    release();

    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hi Sam!"));
    EXPECT_EQ(editor->textCursor().position(), 6);
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_TRUE(inserter.insertions.isEmpty());

    // Typing after it is the user's again, and undoable.
    QTest::keyClicks(editor, QStringLiteral("?"));
    EXPECT_EQ(page->findChild<PracticeEditor *>()->toPlainText(), QStringLiteral("Hi Sam?!"));
    EXPECT_TRUE(editor->document()->isUndoAvailable());

    QTest::mouseClick(find<MacActionButton>("clearButton"), Qt::LeftButton);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_TRUE(find<QLabel>("practiceStatus")->text().startsWith(QStringLiteral("Ready - hold ")));
}

TEST_F(PracticeStepViewTest, HooksFollowThePageOnScreenAndTheMainWindow) {
    EXPECT_FALSE(controller.practiceOutput);
    window.show();
    EXPECT_TRUE(controller.practiceOutput);
    page->hide();
    EXPECT_FALSE(controller.practiceOutput);
    page->show();
    EXPECT_TRUE(controller.practiceOutput);
    window.close();
    EXPECT_FALSE(controller.practiceOutput);
}

// The field's rounded border is whole at its corners, and the placeholder, on one line where it has the
// room, starts where typed text starts.
TEST_F(PracticeStepViewTest, FieldBorderAndPlaceholderAsDrawn) {
    window.show();
    QApplication::processEvents();
    auto *field = find<QWidget>("practiceField");
    auto *editor = find<PracticeEditor>("practiceEditor");
    auto *placeholder = find<QLabel>("practicePlaceholder");
    const QImage drawn = field->grab().toImage();
    // Where the border's arc crosses the corner's diagonal, in each corner.
    const int w = drawn.width() - 1;
    const int h = drawn.height() - 1;
    for (const QPoint corner : {QPoint(2, 2), QPoint(w - 2, 2), QPoint(2, h - 2), QPoint(w - 2, h - 2)})
        EXPECT_LT(qGray(drawn.pixel(corner)), 250) << corner.x() << "," << corner.y();

    EXPECT_LT(placeholder->height(), 2 * placeholder->fontMetrics().lineSpacing());
    const QPoint placeholderText =
        placeholder->mapTo(editor->viewport(), placeholder->contentsRect().topLeft());
    EXPECT_LE(std::abs(placeholderText.x() - editor->cursorRect().left()), 1);

    auto *howTo = find<MacActionButton>("howToButton");
    ASSERT_TRUE(howTo);
    EXPECT_EQ(howTo->symbol(), u"arrow.up.right");
}

TEST_F(PracticeStepViewTest, WideLayoutKeepsTheSameChildren) {
    window.show();
    auto *editor = find<PracticeEditor>("practiceEditor");
    QTest::keyClicks(editor, QStringLiteral("kept"));
    page->setWide(true);
    ASSERT_TRUE(waitUntil(
        [&] { return find<QWidget>("practiceCard")->x() > find<QWidget>("practiceInstructions")->x(); }));
    EXPECT_EQ(find<PracticeEditor>("practiceEditor"), editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("kept"));
    page->setWide(false);
    EXPECT_TRUE(waitUntil(
        [&] { return find<QWidget>("practiceCard")->y() > find<QWidget>("practiceInstructions")->y(); }));
}

// The row sits well inside its window, as on the dashboard: its caps are drawn where the row is.
TEST(KeycapRowTest, DrawsItsCapsWhereItSitsInTheWindow) {
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(60, 90, 60, 40);
    auto *card = new MacCard;
    outer->addWidget(card);
    auto *row = new KeycapRow;
    row->set({QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("X")},
             QStringLiteral("Ctrl+Alt+X"));
    card->contentLayout()->addWidget(row, 0, Qt::AlignLeft);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();

    const QImage drawn = window.grab().toImage();
    const QRect area(row->mapTo(&window, QPoint(0, 0)), row->size());
    ASSERT_GT(area.left(), 60);
    ASSERT_GT(area.top(), 90);
    // Dark pixels of the labels and borders, inside the row's area and only there.
    const auto darkIn = [&](const QRect &rect) {
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                dark += qGray(drawn.pixel(x, y)) < 120;
        return dark;
    };
    EXPECT_GT(darkIn(area), 20);
    EXPECT_EQ(darkIn(QRect(0, 0, 60, 90)), 0);
    // Three caps side by side: the text of the last one lies in the row's right part.
    EXPECT_GT(darkIn(area.adjusted(area.width() * 2 / 3, 0, 0, 0)), 0);
}

TEST(HotkeyRecorderButtonTest, ShowsTheRefusalAndEndsWhenHidden) {
    FakeHotkeySettings settings;
    FakeLocalKeyMonitor monitor;
    HotkeyRecorder recorder(settings, monitor, settings.modeSwitch, true, QStringLiteral("Change"), true);
    recorder.setHoldKeyName(QStringLiteral("Right Super"));
    HotkeyRecorderButton button(recorder);
    button.show();
    auto *record = button.findChild<MacActionButton *>(QStringLiteral("recordButton"));
    auto *message = button.findChild<QLabel *>(QStringLiteral("recorderMessage"));
    EXPECT_EQ(record->text(), u"Change");
    auto *holdKeyOption = button.findChild<QAbstractButton *>(QStringLiteral("globeButton"));
    ASSERT_TRUE(holdKeyOption);
    EXPECT_EQ(holdKeyOption->text(), u"Use Right Super");
    EXPECT_FALSE(message->isVisible());

    EXPECT_EQ(record->symbol(), u"pencil");
    EXPECT_EQ(record->appearance().text, macAccent());

    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(record->text(), u"Press shortcut…");
    EXPECT_EQ(record->symbol(), u"record.circle");
    EXPECT_EQ(record->appearance().text, makeStyleColor(255, 59, 48));
    EXPECT_EQ(record->toolTip(), u"Press a shortcut, or Escape to cancel.");
    monitor.send({KeyEvent::Type::keyDown, 7, ModifierFlag::shift});
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), HotkeyRecorder::modifierRequiredMessage);

    button.hide();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(monitor.isInstalled());
    EXPECT_FALSE(settings.recordingHotkey);
}

TEST(DictationSettingsViewTest, HeaderTilesAndRows) {
    FakeHotkeySettings settings;
    FakeLocalKeyMonitor monitor;
    FakeKeyboardLayout layout;
    layout.characters = {{7, QStringLiteral("x")}};
    FakeMotionPreference motion;
    motion.reduce = true;
    QWidget window;
    auto *view = new DictationSettings(new DictationSettingsModel(settings, monitor, layout, motion));
    window.setLayout(new QVBoxLayout);
    window.layout()->addWidget(view);
    window.resize(700, 900);
    window.show();

    auto *header = view->findChild<QAbstractButton *>(QStringLiteral("dictationOptionHeader"));
    EXPECT_EQ(header->accessibleName(), u"Dictation option");
    EXPECT_EQ(header->accessibleDescription(), u"Collapsed");
    EXPECT_FALSE(view->sectionShown());
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(header->accessibleDescription(), u"Expanded");
    EXPECT_TRUE(view->sectionShown());

    // The remove button sits in the middle of the record button's height.
    QApplication::processEvents();
    auto *modeSwitchRow = view->findChild<QWidget *>(QStringLiteral("modeSwitchSetting"));
    auto *remove = modeSwitchRow->findChild<QWidget *>(QStringLiteral("removeShortcut"));
    auto *record = modeSwitchRow->findChild<QWidget *>(QStringLiteral("recordButton"));
    const auto middle = [&](QWidget *widget) { return widget->mapTo(&window, widget->rect().center()).y(); };
    ASSERT_TRUE(remove->isVisible());
    EXPECT_TRUE(waitUntil([&] { return std::abs(middle(remove) - middle(record)) <= 1; }))
        << middle(remove) << " " << middle(record);

    auto *screenAware = view->findChild<QAbstractButton *>(QStringLiteral("screenAwareTile"));
    auto *speech = view->findChild<QAbstractButton *>(QStringLiteral("speechToTextTile"));
    EXPECT_TRUE(screenAware->isChecked());
    QTest::mouseClick(screenAware, Qt::LeftButton);
    EXPECT_TRUE(screenAware->isChecked()) << "the selected tile stays selected";
    QTest::mouseClick(speech, Qt::LeftButton);
    EXPECT_TRUE(speech->isChecked());
    EXPECT_FALSE(screenAware->isChecked());
    EXPECT_EQ(settings.storedModes, (QList<bool>{true, false}));
    // A screen reader chooses a tile through its "Toggle" action, which toggles without a click.
    const auto toggle = [](QAbstractButton *tile) {
        QAccessible::queryAccessibleInterface(tile)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
    };
    toggle(screenAware);
    EXPECT_TRUE(screenAware->isChecked());
    EXPECT_FALSE(speech->isChecked());
    toggle(screenAware);
    EXPECT_TRUE(screenAware->isChecked()) << "the selected tile stays selected";
    EXPECT_FALSE(speech->isChecked());
    EXPECT_EQ(settings.storedModes, (QList<bool>{true, false, true, true}));

    const auto rows = view->findChildren<KeycapRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), u"Right Ctrl");
    EXPECT_EQ(rows[1]->labels(),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("X")}));
    auto *modeSwitch = view->findChild<QWidget *>(QStringLiteral("modeSwitchSetting"));
    QTest::mouseClick(modeSwitch->findChild<QAbstractButton *>(QStringLiteral("removeShortcut")),
                      Qt::LeftButton);
    EXPECT_FALSE(rows[1]->isVisible());
    EXPECT_TRUE(modeSwitch->findChild<QLabel *>(QStringLiteral("notSet"))->isVisible());
    EXPECT_EQ(modeSwitch->findChild<QAbstractButton *>(QStringLiteral("recordButton"))->text(),
              u"Set shortcut");

    // Closing the main window collapses the section.
    window.close();
    EXPECT_FALSE(view->sectionShown());
}
