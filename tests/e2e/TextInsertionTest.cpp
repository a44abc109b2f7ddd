// SPDX-License-Identifier: MIT
// Text insertion and the paste trace against real applications under the test session's X server
// (Xvfb + openbox): a GTK 3 text field (also under another application's WM_CLASS), xclip as another
// process owning the clipboard, terminals (VTE, lxterminal, xterm).
#include "DesktopTools.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeAccessibility.h"
#include "FakeDefaultsStore.h"
#include "FakePrivacySettingsOpener.h"
#include "GtkTextWindow.h"
#include "OtherXClient.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "Wait.h"
#include "paste/PasteEventTrace.h"
#include "paste/TextInserter.h"
#include "platform/SystemClock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/QClipboardPasteboard.h"
#include "platform/linux/QtLocalKeyMonitor.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11EventTap.h"
#include "platform/linux/X11InputState.h"
#include "platform/linux/X11KeyPoster.h"
#include "platform/linux/X11ProcessKeyTrace.h"
#include "platform/linux/X11Windows.h"
#include "platform/linux/X11Workspace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xinput.h>

namespace {

using desktop::clipboard;
using desktop::ownClipboard;
using desktop::readFile;
using desktop::run;
using desktop::writeFile;

class TextInsertionTest : public ::testing::Test {
protected:
    TextInsertionTest() { EXPECT_TRUE(connection.ensureConnected()); }

    // The window manager has made the window active and the server gives it the keyboard focus (for a
    // moment after a window maps, the two may disagree).
    bool focus(const RunningApplication &application) {
        return waitUntil([&] {
            const std::optional<RunningApplication> front = workspace.frontmostApplication();
            const bool active =
                front && (application.window != 0 ? front->window == application.window
                                                  : front->processId == application.processId);
            if (active && workspace.hasKeyboardFocus(application))
                return true;
            workspace.activate(application);
            return false;
        });
    }
    // One window of the GTK text window's process, as the workspace records the window in front.
    RunningApplication window(const GtkTextWindow &process, const QString &title) {
        RunningApplication application = process.application();
        waitUntil([&] {
            const QByteArray found =
                run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--name"), u'^' + title + u'$'});
            application.window = found.split('\n').value(0).toULongLong();
            return application.window != 0;
        });
        return application;
    }
    bool show(GtkTextWindow &window) {
        return waitUntil([&] { return window.isShown(); }) && focus(window.application());
    }
    bool logged(const QString &event, int count = 1, double seconds = 5.0) {
        return waitUntil([&] { return diagnostics.records(event).size() >= count; }, seconds);
    }
    // Whether the slave keyboard of XTest requests holds the key (true when that cannot be read).
    bool xtestKeyboardHolds(quint8 key) {
        xcb_connection_t *x11 = connection.connection();
        const auto cookie = xcb_input_query_device_state(x11, quint8(connection.xtestKeyboard()));
        const std::unique_ptr<xcb_input_query_device_state_reply_t, decltype(&free)> reply(
            xcb_input_query_device_state_reply(x11, cookie, nullptr), &free);
        if (!reply)
            return true;
        auto it = xcb_input_query_device_state_classes_iterator(reply.get());
        for (; it.rem; xcb_input_input_state_next(&it)) {
            if (it.data->class_id == XCB_INPUT_INPUT_CLASS_KEY) {
                const auto *state = reinterpret_cast<const xcb_input_key_state_t *>(it.data);
                return state->keys[key / 8] & (1u << (key % 8));
            }
        }
        return true;
    }
    // Another process taking the clipboard reaches this process as an X event of its own. Until that is
    // handled, the application's clipboard still describes the earlier owner (its list of types, the time
    // its own writes carry): a dictation then snapshots and writes against the wrong owner.
    bool seenByPasteboard(qint64 changeCount) {
        return waitUntil([&] { return pasteboard.changeCount() > changeCount; });
    }
    bool othersClipboard(const QString &type, const QByteArray &bytes) {
        const qint64 before = pasteboard.changeCount();
        return ownClipboard(type, bytes) && seenByPasteboard(before);
    }
    QList<QJsonObject> observed() {
        return diagnostics.records(QStringLiteral("paste_shortcut_observed_at_target"));
    }
    // An inserter whose steps run when the test moves its clock, and the sessions it reports not posted.
    struct SteppedInserter {
        explicit SteppedInserter(TextInsertionTest &test)
            : trace{clock, test.diagnostics.log, test.keyTrace}
            , inserter{{clock, test.pasteboard, test.primarySelection, test.workspace, test.keyPoster,
                        test.diagnostics.log, trace}} {
            inserter.setPasteNotPostedHandler([this](const QUuid &id) { notPosted.append(id); });
        }
        Q_DISABLE_COPY_MOVE(SteppedInserter)

        VirtualClock clock;
        PasteEventTrace trace;
        TextInserter inserter;
        QList<QUuid> notPosted;
    };

    QObject context;
    SystemClock clock{&context};
    X11Connection connection;
    FakePrivacySettingsOpener privacySettings;
    X11Workspace workspace{connection, privacySettings};
    QClipboardPasteboard pasteboard;
    QClipboardPasteboard primarySelection{QClipboard::Selection};
    FakeDefaultsStore suite;
    X11EventTap eventTap{connection, suite};
    QtLocalKeyMonitor localMonitor{suite};
    // No accessibility tree: a terminal is known by its WM_CLASS here.
    FakeAccessibility accessibility;
    // The poster's records of its keys age only when a test moves this clock.
    VirtualClock postClock;
    X11KeyPoster keyPoster{connection, eventTap, localMonitor, accessibility, postClock};
    X11ProcessKeyTrace keyTrace{connection, keyPoster};
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    PasteEventTrace trace{clock, diagnostics.log, keyTrace};
    TextInserter inserter{
        {clock, pasteboard, primarySelection, workspace, keyPoster, diagnostics.log, trace}};
    const QUuid session = QUuid::createUuid();
};

TEST_F(TextInsertionTest, TextArrivesAndAnotherProcessesClipboardComesBackUnchanged) {
    QByteArray png(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(png.data()), png.size() / 4);
    png.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QList<std::pair<QString, QByteArray>> contents = {
        {QStringLiteral("image/png"), png},
        {QStringLiteral("text/html"), QByteArray("<p>caf\xc3\xa9 <b>\xe2\x80\x94</b></p>")},
    };
    for (const auto &[type, bytes] : contents) {
        SCOPED_TRACE(type.toStdString());
        GtkTextWindow window(QStringLiteral("Target"));
        ASSERT_TRUE(show(window));
        ASSERT_TRUE(othersClipboard(type, bytes));
        const int restored = diagnostics.records(QStringLiteral("clipboard_restored")).size();

        inserter.insertPlainText(QStringLiteral(" pages 3\u20135 \u2014 done "), window.application(),
                                 session);
        EXPECT_TRUE(waitUntil([&] { return window.text() == u"pages 3 to 5, done"; }))
            << window.text().toStdString();
        ASSERT_TRUE(logged(QStringLiteral("clipboard_restored"), restored + 1));
        EXPECT_EQ(clipboard(type), bytes);
    }
}

TEST_F(TextInsertionTest, ACopyAfterThePasteIsKept) {
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    ASSERT_TRUE(othersClipboard(QStringLiteral("UTF8_STRING"), "before"));

    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    ASSERT_TRUE(waitUntil([&] { return window.text() == u"dictated"; }));
    ASSERT_TRUE(ownClipboard(QStringLiteral("UTF8_STRING"), "copied after the paste"));
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restore_skipped_new_content")));
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), "copied after the paste");
}

TEST_F(TextInsertionTest, TwoQuickDictationsEndWithTheOriginalClipboard) {
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    ASSERT_TRUE(othersClipboard(QStringLiteral("UTF8_STRING"), "original"));

    inserter.insertPlainText(QStringLiteral("first"), window.application(), session);
    ASSERT_TRUE(waitUntil([&] { return window.text() == u"first"; }));
    inserter.insertPlainText(QStringLiteral("second"), window.application(), QUuid::createUuid());
    ASSERT_TRUE(waitUntil([&] { return window.text() == u"firstsecond"; })) << window.text().toStdString();
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restored")));
    EXPECT_EQ(diagnostics.records(QStringLiteral("clipboard_restore_skipped_new_content")).size(), 1);
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), "original");
}

TEST_F(TextInsertionTest, TheWindowInFrontAtThePressGetsTheTextNotAnotherOfItsProcess) {
    GtkTextWindow process(QStringLiteral("Target"), QString(), QStringLiteral("Sibling"));
    ASSERT_TRUE(waitUntil([&] { return process.isShown(); }));
    const RunningApplication target = window(process, QStringLiteral("Target"));
    const RunningApplication sibling = window(process, QStringLiteral("Sibling"));
    ASSERT_TRUE(focus(target));
    const std::optional<RunningApplication> recorded = workspace.frontmostApplication();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->window, target.window);
    // The sibling is in front when the text comes: the paste brings the recorded window back.
    ASSERT_TRUE(focus(sibling));

    inserter.insertPlainText(QStringLiteral("dictated"), recorded, session);
    EXPECT_TRUE(waitUntil([&] { return process.text() == u"dictated"; })) << process.text().toStdString();
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restored")));
    EXPECT_EQ(process.secondText(), QString());
}

TEST_F(TextInsertionTest, NothingIsTypedWhenTheFocusMovedAway) {
    GtkTextWindow process(QStringLiteral("Target"), QString(), QStringLiteral("Sibling"));
    GtkTextWindow otherProcess(QStringLiteral("Other"));
    ASSERT_TRUE(waitUntil([&] { return process.isShown() && otherProcess.isShown(); }));
    struct Case {
        const char *name;
        RunningApplication other;
        std::function<QString()> otherText;
    };
    const QList<Case> cases = {
        {"another application", window(otherProcess, QStringLiteral("Other")),
         [&] { return otherProcess.text(); }},
        {"another window of the same process", window(process, QStringLiteral("Sibling")),
         [&] { return process.secondText(); }},
    };
    const RunningApplication target = window(process, QStringLiteral("Target"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype failed = diagnostics.records(QStringLiteral("paste_key_creation_failed")).size();
        const qsizetype restored = diagnostics.records(QStringLiteral("clipboard_restored")).size();
        ASSERT_TRUE(focus(target));
        ASSERT_TRUE(othersClipboard(QStringLiteral("UTF8_STRING"), "original"));
        // The paste step waits for virtual time, so that the focus can move before it without a race.
        SteppedInserter stepped(*this);

        stepped.inserter.insertPlainText(QStringLiteral("dictated"), target, session);
        ASSERT_TRUE(focus(target));
        // The user clicks into another window before the paste step, and stays there.
        ASSERT_TRUE(focus(c.other));
        stepped.clock.advance(TextInserter::pasteDelay + TextInserter::focusWait +
                              TextInserter::focusPollInterval);
        EXPECT_EQ(diagnostics.records(QStringLiteral("paste_key_creation_failed")).size(), failed + 1);
        EXPECT_EQ(stepped.notPosted, QList{session});
        stepped.clock.advance(TextInserter::restoreDelay);
        EXPECT_EQ(diagnostics.records(QStringLiteral("clipboard_restored")).size(), restored + 1);
        EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), "original");
        // Anything typed would have reached a window by the time the clipboard was read back.
        EXPECT_EQ(process.text(), QString());
        EXPECT_EQ(c.otherText(), QString());
    }
}

TEST_F(TextInsertionTest, TheTraceTellsOurPasteFromAnotherCtrlV) {
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    ASSERT_TRUE(waitUntil([&] { return observed().size() == 2; }));
    for (const QJsonObject &record : observed()) {
        const QJsonObject fields = record[QStringLiteral("metadata")].toObject();
        EXPECT_EQ(fields[QStringLiteral("quillora_tagged")].toString(), u"true");
        EXPECT_EQ(fields[QStringLiteral("target_pid")].toString(),
                  QString::number(window.application().processId));
    }

    // Other automation types through the XTEST device as well. xdotool lets Control go before V, so
    // only its key down is a paste shortcut.
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+v")}).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return observed().size() == 3; }));
    const QJsonObject fields = observed()[2][QStringLiteral("metadata")].toObject();
    EXPECT_EQ(fields[QStringLiteral("type")].toString(), u"key_down");
    EXPECT_EQ(fields[QStringLiteral("quillora_tagged")].toString(), u"false");
    EXPECT_EQ(fields[QStringLiteral("flags")].toString(), QString::number(ModifierFlag::command));
}

// Whatever shortcut the user gave our hotkeys, our own paste passes them: a grab of Ctrl+V (the mode switch)
// lets it through to the window, and no key watcher takes its keys for the user's: not the tap (nor the
// listening hold-to-talk key's), also while the user holds Control or when the main thread reads the keys
// late, and not the monitor of our own windows. The user's own Ctrl+V still reaches them, in our own window
// also right after a paste into another one.
TEST_F(TextInsertionTest, OurPasteNeitherMeetsNorTriggersOurOwnShortcut) {
    constexpr quint16 macV = 9;
    constexpr quint16 macF12 = 111;
    constexpr quint8 x11V = 55;
    constexpr quint8 x11ControlL = 37;
    constexpr quint8 x11F12 = 96;
    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    enum class Watch {
        // The tap holds the combination from other applications; the monitor watches our windows.
        grabbed,
        // The tap listens.
        listened,
        // Only the monitor of our windows, as while the shortcut recorder records (both hotkeys are off).
        ownWindows,
    };
    const struct {
        const char *name;
        Watch watch;
        bool pasteIntoOwnWindow;
        bool controlHeld;
        // How long after the post the main thread reads the paste's key events.
        double readAfter;
    } cases[] = {
        {"held from other applications", Watch::grabbed, false, false, 0},
        {"held from other applications, Control down already", Watch::grabbed, false, true, 0},
        {"held from other applications, the keys read 2.1 s late", Watch::grabbed, false, false, 2.1},
        {"listened to", Watch::listened, false, false, 0},
        {"held from other applications, pasting into our own window", Watch::grabbed, true, false, 0},
        {"watched in our own windows, after a paste into another one", Watch::ownWindows, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<GtkTextWindow> other;
        QLineEdit own;
        const RunningApplication ownWindow{QCoreApplication::applicationPid(), std::nullopt, QString(),
                                           quint64(own.winId())};
        RunningApplication target = ownWindow;
        if (c.pasteIntoOwnWindow) {
            own.show();
            ASSERT_TRUE(focus(target));
        } else {
            other.emplace(QStringLiteral("Target"));
            ASSERT_TRUE(show(*other));
            target = other->application();
        }
        const auto text = [&, intoOwn = c.pasteIntoOwnWindow] {
            return intoOwn ? own.text() : other->text();
        };
        int presses = 0;
        int marks = 0;
        bool control = false;
        const auto watcher = [&](bool swallows) -> KeyEventTap::Handler {
            return [&, swallows](const KeyEvent &event) {
                control = event.flags & ModifierFlag::control;
                if (event.type == KeyEvent::Type::keyUp && event.keyCode == macF12)
                    ++marks;
                if (event.type != KeyEvent::Type::keyDown || event.keyCode != macV ||
                    event.flags != ModifierFlag::control)
                    return TapDecision::pass;
                ++presses;
                return swallows ? TapDecision::swallow : TapDecision::pass;
            };
        };
        // A shortcut kept from other applications is watched in our own windows as well.
        std::unique_ptr<LocalKeyMonitor::Token> monitor;
        if (c.watch != Watch::listened)
            monitor = localMonitor.addMonitor(watcher(c.watch == Watch::grabbed));
        std::unique_ptr<KeyEventTap::Tap> tap;
        if (c.watch != Watch::ownWindows) {
            KeyEventTap::Options options;
            options.handler = watcher(c.watch == Watch::grabbed);
            if (c.watch == Watch::grabbed)
                options.swallowed = KeyCombination{macV, ModifierFlag::control};
            tap = eventTap.createTap(std::move(options));
            ASSERT_TRUE(tap);
            tap->setEnabled(true);
        }
        if (c.controlHeld) {
            keyboard.key(x11ControlL, true);
            ASSERT_TRUE(waitUntil([&] { return control; }));
        }
        // The paste step runs when the test says, so that the main thread can be busy right after it.
        SteppedInserter stepped(*this);

        stepped.inserter.insertPlainText(QStringLiteral("dictated"), target, session);
        stepped.clock.advance(TextInserter::pasteDelay);
        postClock.advance(c.readAfter);
        EXPECT_TRUE(waitUntil([&] { return text() == u"dictated"; })) << text().toStdString();
        // A key typed after the paste reaches each watcher that sees the paste's keys once those are read.
        const int watchersOfThePaste = (tap ? 1 : 0) + (monitor && c.pasteIntoOwnWindow ? 1 : 0);
        if (watchersOfThePaste > 0) {
            keyboard.key(x11F12, true);
            keyboard.key(x11F12, false);
            ASSERT_TRUE(waitUntil([&] { return marks == watchersOfThePaste; }));
        }
        EXPECT_EQ(presses, 0);
        stepped.clock.advance(TextInserter::restoreDelay);

        if (c.watch == Watch::ownWindows) {
            own.show();
            ASSERT_TRUE(focus(ownWindow));
        }
        if (!c.controlHeld)
            keyboard.key(x11ControlL, true);
        keyboard.key(x11V, true);
        keyboard.key(x11V, false);
        keyboard.key(x11ControlL, false);
        // Let go, so that no grab of ours is active when the next case pastes.
        EXPECT_TRUE(waitUntil([&] { return presses == 1 && !control; }));
    }
}

// While the user holds a shortcut of ours, our grab takes every key of the keyboard, XTest's included: the
// paste waits until the shortcut is let go, and held past the wait it is not posted (and said so). That holds
// too when the press has made our grab active but the main thread has not read it yet.
TEST_F(TextInsertionTest, APasteWaitsForOurHeldShortcutToBeLetGo) {
    // Ctrl+Alt+X, the mode switch's default.
    constexpr quint16 macX = 7;
    constexpr quint8 x11Keys[] = {37, 64, 53};
    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    bool held = false;
    quint64 flags = 0;
    KeyEventTap::Options options;
    options.swallowed = KeyCombination{macX, ModifierFlag::control | ModifierFlag::option};
    options.handler = [&](const KeyEvent &event) {
        flags = event.flags;
        if (event.keyCode != macX)
            return TapDecision::pass;
        held = event.type == KeyEvent::Type::keyDown;
        return TapDecision::swallow;
    };
    const std::unique_ptr<KeyEventTap::Tap> tap = eventTap.createTap(std::move(options));
    ASSERT_TRUE(tap);
    tap->setEnabled(true);
    const auto letGo = [&] {
        for (auto it = std::rbegin(x11Keys); it != std::rend(x11Keys); ++it)
            keyboard.key(*it, false);
        return waitUntil([&] { return !held && flags == 0; });
    };
    const struct {
        const char *name;
        bool heldPastTheWait;
        // Whether the main thread has read the press before the paste step runs.
        bool pressRead;
    } cases[] = {
        {"let go during the wait", false, true},
        {"held past the wait", true, true},
        {"let go during the wait, the press not read yet", false, false},
        {"held past the wait, the press not read yet", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GtkTextWindow window(QStringLiteral("Target"));
        ASSERT_TRUE(show(window));
        SteppedInserter stepped(*this);
        const qsizetype posted = diagnostics.records(QStringLiteral("paste_keys_posted")).size();
        // Before the press, as its clipboard snapshot may wait for events.
        stepped.inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
        for (const quint8 key : x11Keys)
            keyboard.key(key, true);
        if (c.pressRead) {
            ASSERT_TRUE(waitUntil([&] { return held; }));
        } else {
            // The other client's requests run in order, and XTest has the server handle the press within
            // its request: once the client's own grab of the keyboard is refused, the press has made our
            // grab active and waits for us, while this thread runs no event loop until the paste step.
            const bool grabbed = keyboard.grabKeyboard();
            if (grabbed)
                keyboard.ungrabKeyboard();
            ASSERT_FALSE(grabbed);
            ASSERT_FALSE(held);
        }

        stepped.clock.advance(TextInserter::pasteDelay);
        // Keys posted now would reach our own grab.
        EXPECT_EQ(diagnostics.records(QStringLiteral("paste_keys_posted")).size(), posted);
        if (c.heldPastTheWait) {
            stepped.clock.advance(TextInserter::focusWait + TextInserter::focusPollInterval);
            EXPECT_EQ(stepped.notPosted, QList{session});
            ASSERT_TRUE(letGo());
        } else {
            ASSERT_TRUE(letGo());
            stepped.clock.advance(TextInserter::focusPollInterval);
            EXPECT_TRUE(waitUntil([&] { return window.text() == u"dictated"; }))
                << window.text().toStdString();
            EXPECT_EQ(stepped.notPosted, QList<QUuid>());
        }
        stepped.clock.advance(TextInserter::restoreDelay);
    }
}

TEST_F(TextInsertionTest, AModifierStillHeldDoesNotSpoilThePaste) {
    constexpr quint8 x11AltL = 64;
    OtherXClient keyboard;
    ASSERT_TRUE(keyboard.hasKeyboard());
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    X11InputState inputState(connection);
    keyboard.key(x11AltL, true);
    ASSERT_TRUE(waitUntil([&] { return inputState.sessionModifierFlags() & ModifierFlag::option; }));

    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    EXPECT_TRUE(waitUntil([&] { return window.text() == u"dictated"; })) << window.text().toStdString();
    // Alt is held again after the paste, and goes up with the user's key, on the XTEST keyboard as well:
    // other automation's Alt still counts afterwards.
    EXPECT_TRUE(inputState.sessionModifierFlags() & ModifierFlag::option);
    keyboard.key(x11AltL, false);
    EXPECT_TRUE(waitUntil([&] { return !(inputState.sessionModifierFlags() & ModifierFlag::option); }));
    EXPECT_TRUE(waitUntil([&] { return !xtestKeyboardHolds(x11AltL); }));
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    EXPECT_TRUE(waitUntil([&] { return inputState.sessionModifierFlags() & ModifierFlag::option; }));
    ASSERT_TRUE(desktop::xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
}

// LibreOffice Calc answers HTML on the clipboard with an import dialog before the text lands: it is offered
// the plain text alone, while Writer (the same instance name) and a text editor get the HTML as well.
TEST_F(TextInsertionTest, FormattedTextOffersHtmlWhereTheWindowTakesIt) {
    struct Case {
        QStringList wmClass;
        bool html;
    };
    const QList<Case> cases = {
        {{QStringLiteral("libreoffice"), QStringLiteral("libreoffice-calc")}, false},
        {{QStringLiteral("libreoffice"), QStringLiteral("libreoffice-writer")}, true},
        {{QStringLiteral("mousepad"), QStringLiteral("Mousepad")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wmClass.join(u' ').toStdString());
        GtkTextWindow window(QStringLiteral("Target"), QString(), QString(), c.wmClass);
        ASSERT_TRUE(show(window));
        const qsizetype restored = diagnostics.records(QStringLiteral("clipboard_restored")).size();

        inserter.insertFormattedText(QStringLiteral("a, b"), QStringLiteral("<p>a, <b>b</b></p>"),
                                     window.application(), session);
        EXPECT_TRUE(waitUntil([&] { return window.text() == u"a, b"; })) << window.text().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !window.pastedTypes().isEmpty(); }));
        const QStringList offered = window.pastedTypes();
        EXPECT_EQ(offered.contains(u"text/html"), c.html) << offered.join(u' ').toStdString();
        EXPECT_TRUE(offered.contains(u"UTF8_STRING")) << offered.join(u' ').toStdString();
        ASSERT_TRUE(logged(QStringLiteral("clipboard_restored"), restored + 1));
    }
}

// Terminals paste with Ctrl+Shift+V, except those that bind no key to the clipboard (xterm): they get
// Shift+Insert, which pastes the primary selection.
TEST_F(TextInsertionTest, TerminalsGetTheTextThroughTheirPasteKeys) {
    // lxterminal and xterm are known by their WM_CLASS; the VTE window of tests/support only by its
    // accessible role.
    AtspiAccessibility atspi;
    X11EventTap roleTap{connection, suite};
    QtLocalKeyMonitor roleMonitor{suite};
    X11KeyPoster byRole{connection, roleTap, roleMonitor, atspi, clock};
    TextInserter roleInserter{
        {clock, pasteboard, primarySelection, workspace, byRole, diagnostics.log, trace}};
    const QString received = TestEnvironment::home() + QStringLiteral("/received");
    // Reads keys as they come, without echo, into a file. Ctrl+V would arrive there as a control character.
    const QString reader = writeFile(QStringLiteral("reader.sh"), "stty -icanon -echo\nexec cat > \"$1\"\n");
    struct Terminal {
        QString program;
        QStringList arguments;
        TextInserter &inserter;
        bool accessible = true;
    };
    const QList<Terminal> terminals = {
        {QStringLiteral("lxterminal"),
         {QStringLiteral("--no-remote"), QStringLiteral("--title=Terminal"),
          QStringLiteral("--command=/bin/sh ") + reader + u' ' + received},
         inserter},
        {QStringLiteral("/usr/bin/python3"),
         {QStringLiteral(QUILLORA_TEST_SUPPORT_DIR "/vte-terminal-window"), QStringLiteral("/bin/sh"), reader,
          received},
         roleInserter},
        {QStringLiteral("xterm"),
         {QStringLiteral("-title"), QStringLiteral("Terminal"), QStringLiteral("-e"),
          QStringLiteral("/bin/sh"), reader, received},
         inserter,
         false},
    };
    for (const Terminal &candidate : terminals) {
        SCOPED_TRACE(candidate.program.toStdString());
        QFile::remove(received);
        QProcess terminal;
        terminal.start(candidate.program, candidate.arguments);
        const auto cleanup = qScopeGuard([&] {
            terminal.kill();
            terminal.waitForFinished();
        });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(received); }, 10));
        const RunningApplication application{terminal.processId(), std::nullopt, QString()};
        ASSERT_TRUE(focus(application));
        // The accessibility tree of a new window may come a moment after the window itself.
        ASSERT_TRUE(!candidate.accessible ||
                    waitUntil(
                        [&] {
                            return atspi
                                       .attribute(atspi.applicationElement(application.processId),
                                                  QStringLiteral("AXFocusedUIElement"))
                                       .element != nullptr;
                        },
                        10));
        ASSERT_TRUE(ownClipboard(QStringLiteral("UTF8_STRING"), "selected", QStringLiteral("primary")));
        const qsizetype restored = diagnostics.records(QStringLiteral("clipboard_restored")).size();

        candidate.inserter.insertPlainText(QStringLiteral("echo dictated"), application, session);
        EXPECT_TRUE(waitUntil([&] { return readFile(received) == "echo dictated"; }))
            << readFile(received).toStdString();
        // The primary selection comes back with the clipboard.
        ASSERT_TRUE(logged(QStringLiteral("clipboard_restored"), restored + 1));
        EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")), "selected");
    }
}

TEST_F(TextInsertionTest, AStalledClipboardOwnerCostsOneConversionTimeoutAndThePasteHappens) {
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    const qint64 before = pasteboard.changeCount();
    QProcess owner;
    owner.start(QStringLiteral("xclip"),
                {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-i"), writeFile(QStringLiteral("stalled"), "stalled")});
    ASSERT_TRUE(waitUntil([] { return clipboard(QStringLiteral("UTF8_STRING")) == "stalled"; }));
    ASSERT_TRUE(seenByPasteboard(before));
    ::kill(pid_t(owner.processId()), SIGSTOP);
    const auto cleanup = qScopeGuard([&] {
        ::kill(pid_t(owner.processId()), SIGCONT);
        owner.kill();
        owner.waitForFinished();
    });

    QElapsedTimer blocked;
    blocked.start();
    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    EXPECT_LT(blocked.elapsed(), QClipboardPasteboard::conversionTimeoutMs + 2000);
    EXPECT_TRUE(waitUntil([&] { return window.text() == u"dictated"; }));
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restored")));
}

TEST_F(TextInsertionTest, ALargeImageIsRestoredIntact) {
    QByteArray image(50 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    ASSERT_TRUE(othersClipboard(QStringLiteral("image/png"), image));

    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    EXPECT_TRUE(waitUntil([&] { return window.text() == u"dictated"; }));
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restored"), 1, 30));
    const QByteArray back = clipboard(QStringLiteral("image/png"));
    EXPECT_EQ(back.size(), image.size());
    EXPECT_TRUE(back == image);
}

TEST_F(TextInsertionTest, AnOwnerThatGoesAwayAfterTheSnapshotLeavesItsContentRestored) {
    GtkTextWindow window(QStringLiteral("Target"));
    ASSERT_TRUE(show(window));
    const qint64 before = pasteboard.changeCount();
    QProcess owner;
    owner.start(QStringLiteral("xclip"),
                {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-i"), writeFile(QStringLiteral("leaving"), "leaving")});
    ASSERT_TRUE(waitUntil([] { return clipboard(QStringLiteral("UTF8_STRING")) == "leaving"; }));
    ASSERT_TRUE(seenByPasteboard(before));

    inserter.insertPlainText(QStringLiteral("dictated"), window.application(), session);
    owner.kill();
    owner.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return window.text() == u"dictated"; }));
    ASSERT_TRUE(logged(QStringLiteral("clipboard_restored")));
    EXPECT_EQ(clipboard(QStringLiteral("UTF8_STRING")), "leaving");
}

} // namespace
