// SPDX-License-Identifier: MIT
#include "paste/TextInserter.h"
#include "DiagnosticsLogOverFakes.h"
#include "FakeKeyPoster.h"
#include "FakePasteboard.h"
#include "FakeProcessKeyTrace.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "paste/PasteEventTrace.h"
#include "paste/PasteSessionTag.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One pasteboard item holding only the plain-string representation, the form a plain paste writes.
PasteboardItem plainItem(const QString &text) {
    return PasteboardItem{{{Pasteboard::stringType, text.toUtf8()}}};
}

QString metadata(const QJsonObject &record, const QString &field) {
    return record[QStringLiteral("metadata")].toObject()[field].toString();
}

// The editor starts in front, and the pasteboard holds the user's three-part content with change
// count 7, so the dictation's write shows up as 8.
class TextInserterTest : public ::testing::Test {
protected:
    TextInserterTest() {
        diagnostics.workspace.frontmost = editor;
        pasteboard.contents = {userContent};
        pasteboard.count = 7;
    }

    QStringList events() {
        QStringList names;
        for (const QJsonObject &record : diagnostics.records())
            names.append(record[QStringLiteral("event")].toString());
        return names;
    }
    // Fails the test unless exactly one record has this event name. Otherwise it returns the first
    // record, or an empty object when there is none.
    QJsonObject only(const QString &event) {
        const QList<QJsonObject> found = diagnostics.records(event);
        EXPECT_EQ(found.size(), 1) << event.toStdString();
        return found.value(0);
    }
    // Stage names from the environment snapshots, in log order.
    QStringList stages() {
        QStringList names;
        for (const QJsonObject &record : diagnostics.records(QStringLiteral("environment")))
            names.append(metadata(record, QStringLiteral("stage")));
        return names;
    }
    void setDiagnostics(bool on) {
        diagnostics.standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), on);
    }

    VirtualClock clock;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakePasteboard pasteboard;
    FakePasteboard primarySelection;
    FakeKeyPoster keyPoster;
    FakeProcessKeyTrace keyTrace;
    PasteEventTrace trace{clock, diagnostics.log, keyTrace};
    TextInserter inserter{
        {clock, pasteboard, primarySelection, diagnostics.workspace, keyPoster, diagnostics.log, trace}};
    const RunningApplication editor{4711, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    const QUuid session = QUuid::createUuid();
    // The user's content has image, HTML and string forms, so a restore must bring back all three
    // and not just the text.
    const PasteboardItem userContent{{{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n", 6)},
                                      {Pasteboard::htmlType, QByteArray("<b>mine</b>")},
                                      {Pasteboard::stringType, QByteArray("mine")}}};
};

TEST_F(TextInserterTest, PastesOnTheTimelineAndPutsTheUserContentBack) {
    // With nothing in front, the inserter must ask for the editor to be activated.
    diagnostics.workspace.frontmost.reset();
    // The text is trimmed, the en dash between digits becomes " to ", and the spaced em dash
    // becomes a comma. The result, "pages 3 to 5, fine, done", has the 24 characters reported
    // below.
    inserter.insertPlainText(QStringLiteral("  pages 3\u20135, fine \u2014 done\n"), editor, session);

    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("pages 3 to 5, fine, done"))});
    EXPECT_EQ(diagnostics.workspace.activated, QList{editor});
    EXPECT_EQ(diagnostics.log.lastPasteSessionID(), session);
    const QJsonObject requested = only(QStringLiteral("paste_requested"));
    // The session ID is logged in upper case without braces.
    EXPECT_EQ(requested[QStringLiteral("session")].toString(),
              session.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(requested[QStringLiteral("metadata")].toObject(),
              (QJsonObject{{QStringLiteral("format"), QStringLiteral("plain")},
                           {QStringLiteral("characters"), QStringLiteral("24")},
                           {QStringLiteral("keep_clipboard"), QStringLiteral("false")},
                           {QStringLiteral("clipboard_change_count"), QStringLiteral("7")}}));
    EXPECT_EQ(metadata(only(QStringLiteral("clipboard_written")), QStringLiteral("intact")), u"true");
    EXPECT_EQ(metadata(only(QStringLiteral("clipboard_written")), QStringLiteral("change_count")), u"8");
    EXPECT_EQ(metadata(only(QStringLiteral("activation_requested")), QStringLiteral("accepted")), u"true");

    // Posting is prepared right away but the keys go out only at 0.15 s: nothing at 0.149 s, one
    // post at 0.150 s. The post goes to the editor's process and carries pasteSessionTag.
    EXPECT_EQ(keyPoster.prepares, 1) << "the post is prepared during the wait";
    clock.advance(0.149);
    EXPECT_TRUE(keyPoster.posts.isEmpty());
    clock.advance(0.001);
    ASSERT_EQ(keyPoster.posts.size(), 1);
    EXPECT_EQ(keyPoster.posts[0].processId, editor.processId);
    EXPECT_EQ(keyPoster.posts[0].tag, pasteSessionTag);
    QJsonObject posted = only(QStringLiteral("paste_keys_posted"))[QStringLiteral("metadata")].toObject();
    // Whole milliseconds, truncated: 0.15 s of uptime in binary floating point may read as 149.
    EXPECT_NEAR(posted.take(QStringLiteral("elapsed_ms")).toString().toInt(), 150, 1);
    EXPECT_EQ(posted, (QJsonObject{{QStringLiteral("clipboard_intact"), QStringLiteral("true")},
                                   {QStringLiteral("change_count"), QStringLiteral("8")},
                                   {QStringLiteral("delivery"), QStringLiteral("unverified")},
                                   {QStringLiteral("event_route"), QStringLiteral("target_process")},
                                   {QStringLiteral("event_target_pid"), QStringLiteral("4711")}}));

    // The restore comes 1.0 s after the post: the dictation is still there at 1.149 s, and the
    // user's content is back at 1.150 s.
    clock.advance(0.999);
    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("pages 3 to 5, fine, done"))});
    clock.advance(0.001);
    EXPECT_EQ(pasteboard.contents, QList{userContent});
    EXPECT_NEAR(metadata(only(QStringLiteral("clipboard_restored")), QStringLiteral("elapsed_ms")).toInt(),
                1150, 1);
    clock.advance(1.0);
    // The environment is snapshotted at the request, before and after the key post, and once the
    // restore window ends.
    EXPECT_EQ(stages(),
              (QStringList{QStringLiteral("paste_requested"), QStringLiteral("before_key_post"),
                           QStringLiteral("after_key_post"), QStringLiteral("after_restore_window")}));
    // The pasteboard did not change between the write and the post, so it is not written again.
    EXPECT_FALSE(events().contains(QStringLiteral("clipboard_reasserted")));
    EXPECT_EQ(primarySelection.count, 0) << "the primary selection is for terminals that read it";
}

// The target is the window that was in front at the press, not its process: another window of the same
// process in front at paste time gets nothing. A shortcut of ours that the user still holds would take the
// keys: the paste waits for it to be let go as well.
TEST_F(TextInserterTest, TheKeysWaitForTheTargetWindowAndGoOnlyIntoIt) {
    // focusAt is when the target window comes to the front; postedAt is the expected post time, or
    // none when the paste is given up; shortcutHeldUntil is how long the poster reports our
    // shortcut as still held.
    struct Case {
        const char *name;
        std::optional<double> focusAt; // when the window manager hands the target window the focus
        std::optional<double> postedAt;
        double shortcutHeldUntil = 0;
    };
    const QList<Case> cases = {
        {"focused at once", 0.0, 0.15},
        {"focused during the wait", 0.42, 0.45},
        {"another window of the process stays in front", std::nullopt, std::nullopt},
        {"our shortcut let go during the wait", 0.0, 0.35, 0.32},
        {"our shortcut held past the wait", 0.0, std::nullopt, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own clock, poster, trace and inserter, so steps left scheduled by one
        // row cannot fire in the next. The shared pasteboard is reset every row.
        VirtualClock steps;
        FakeKeyPoster poster;
        PasteEventTrace stepsTrace{steps, diagnostics.log, keyTrace};
        TextInserter stepped{{steps, pasteboard, primarySelection, diagnostics.workspace, poster,
                              diagnostics.log, stepsTrace}};
        QList<QUuid> notPosted;
        stepped.setPasteNotPostedHandler([&](const QUuid &id) { notPosted.append(id); });
        RunningApplication target = editor;
        // The target and its sibling share a process and differ only in window, so only the window
        // can tell them apart.
        target.window = 0x400001;
        RunningApplication sibling = editor;
        sibling.window = 0x400002;
        diagnostics.workspace.frontmost = sibling;
        // Activation fails, so the target gets focus only when the loop puts it in front.
        diagnostics.workspace.activationSucceeds = false;
        pasteboard.contents = {userContent};

        const double start = steps.now();
        stepped.insertPlainText(QStringLiteral("dictated"), target, session);
        EXPECT_EQ(diagnostics.workspace.activated.last(), target);
        std::optional<double> postedAt;
        double restoredAt = 0;
        // The loop steps 10 ms at a time for 3 s. It sets focus and the held flag before each
        // step, then records the first time a post appears and the first time the user's content
        // is back.
        for (double now = 0; now < 3.0; now += 0.01) {
            if (c.focusAt && now >= *c.focusAt)
                diagnostics.workspace.frontmost = target;
            poster.holdsKeyboard = now < c.shortcutHeldUntil;
            steps.advance(0.01);
            if (!postedAt && !poster.posts.isEmpty())
                postedAt = steps.now() - start;
            if (restoredAt == 0 && pasteboard.contents == QList{userContent})
                restoredAt = steps.now() - start;
        }
        // Each row reports on its own: a failed row does not stop the rows after it.
        EXPECT_EQ(postedAt.has_value(), c.postedAt.has_value());
        if (postedAt && c.postedAt) {
            EXPECT_NEAR(*postedAt, *c.postedAt, 0.011);
        }
        // The not-posted handler fires once with the session only in rows where no keys go out.
        EXPECT_EQ(notPosted, c.postedAt ? QList<QUuid>{} : QList{session});
        // The restore follows the keys, or the end of the wait, by 1.0 s.
        EXPECT_NEAR(restoredAt, c.postedAt.value_or(TextInserter::pasteDelay + TextInserter::focusWait) + 1.0,
                    0.06);
    }
}

// The plain text is trimmed, but the HTML goes on the pasteboard verbatim, spaces included, and
// comes before the string. The 5 characters reported are those of "a — b".
TEST_F(TextInserterTest, FormattedTextIsTrimmedWithHtmlFirstAndUnchanged) {
    inserter.insertFormattedText(QStringLiteral("\n a \u2014 b \t"), QStringLiteral(" <p>a \u2014 b</p> "),
                                 editor, session);
    const PasteboardItem expected{{{Pasteboard::htmlType, QStringLiteral(" <p>a \u2014 b</p> ").toUtf8()},
                                   {Pasteboard::stringType, QStringLiteral("a \u2014 b").toUtf8()}}};
    EXPECT_EQ(pasteboard.contents, QList{expected});
    EXPECT_EQ(metadata(only(QStringLiteral("paste_requested")), QStringLiteral("format")), u"html_and_plain");
    EXPECT_EQ(metadata(only(QStringLiteral("paste_requested")), QStringLiteral("characters")), u"5");
}

// Where the focused window would answer HTML with an import dialog, the paste offers the plain text alone.
TEST_F(TextInserterTest, TheHtmlIsOfferedOnlyWhereTheFocusedWindowTakesIt) {
    // keyPoster.html stands for whether the focused window accepts HTML. onPost captures the
    // pasteboard at the moment the keys go out.
    const PasteboardItem both{
        {{Pasteboard::htmlType, QByteArray("<p>a</p>")}, {Pasteboard::stringType, "a"}}};
    const struct {
        const char *name;
        bool acceptsHtml;
        PasteboardItem atThePaste;
    } cases[] = {
        {"takes HTML", true, both},
        {"plain text only", false, plainItem(QStringLiteral("a"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keyPoster.html = c.acceptsHtml;
        QList<PasteboardItem> atThePaste;
        keyPoster.onPost = [&] { atThePaste = pasteboard.contents; };
        inserter.insertFormattedText(QStringLiteral("a"), QStringLiteral("<p>a</p>"), editor, session);
        // Right after the request both forms are on the pasteboard; the HTML is dropped only at
        // post time, if the window refuses it.
        EXPECT_EQ(pasteboard.contents, QList{both}) << "the window in front at the paste decides";
        clock.advance(TextInserter::pasteDelay);
        EXPECT_EQ(atThePaste, QList{c.atThePaste});
        clock.advance(TextInserter::restoreDelay);
        EXPECT_EQ(pasteboard.contents, QList{userContent});
    }
    // The inserter's own switch to plain text does not count as a foreign write, so nothing is
    // reasserted.
    EXPECT_FALSE(events().contains(QStringLiteral("clipboard_reasserted")));
}

// A foreign write at 0.1 s raises the count to 9. The check before posting finds it and writes the
// dictation again, so the keys go out with count 10. The restore at 1.15 s still brings back the
// user's content.
TEST_F(TextInserterTest, AWriteWithinTheFirstStepIsOverwrittenAgainAndTheUserContentComesBack) {
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(0.1);
    pasteboard.writeForeign(QStringLiteral("from a clipboard manager"));
    clock.advance(0.05);

    EXPECT_EQ(metadata(only(QStringLiteral("clipboard_reasserted")), QStringLiteral("change_count")), u"9");
    EXPECT_EQ(metadata(only(QStringLiteral("paste_keys_posted")), QStringLiteral("change_count")), u"10");
    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("dictated"))});
    ASSERT_EQ(keyPoster.posts.size(), 1);
    clock.advance(1.0);
    EXPECT_EQ(pasteboard.contents, QList{userContent});
}

// The user copies at 0.65 s, after the post at 0.15 s. At 1.15 s the restore sees change count 9,
// not the 8 it wrote, and keeps the newer copy.
TEST_F(TextInserterTest, NewerContentAfterThePasteIsKept) {
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(0.65);
    pasteboard.writeForeign(QStringLiteral("copied by the user"));
    clock.advance(0.5);

    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("copied by the user"))});
    EXPECT_EQ(metadata(only(QStringLiteral("clipboard_restore_skipped_new_content")),
                       QStringLiteral("change_count")),
              u"9");
    EXPECT_FALSE(events().contains(QStringLiteral("clipboard_restored")));
}

// With the keep switch on, the restore is replaced by a clipboard_retained_for_diagnostics record.
TEST_F(TextInserterTest, KeepClipboardSwitchLeavesTheDictationOnThePasteboard) {
    diagnostics.standard.setBool(QStringLiteral("macPasteDiagnosticsKeepClipboard"), true);
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(2.0);

    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("dictated"))});
    EXPECT_EQ(metadata(only(QStringLiteral("paste_requested")), QStringLiteral("keep_clipboard")), u"true");
    only(QStringLiteral("clipboard_retained_for_diagnostics"));
}

// Empty or whitespace-only text, plain or formatted, leaves no trace: nothing scheduled, change
// count still 7, no activation, no session ID and no log records.
TEST_F(TextInserterTest, BlankTextDoesNothing) {
    for (const QString &text : {QString(), QStringLiteral(" \n\t ")}) {
        inserter.insertPlainText(text, editor, session);
        inserter.insertFormattedText(text, QStringLiteral("<p></p>"), editor, session);
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(pasteboard.count, 7);
    EXPECT_TRUE(diagnostics.workspace.activated.isEmpty());
    EXPECT_FALSE(diagnostics.log.lastPasteSessionID());
    EXPECT_TRUE(diagnostics.records().isEmpty());
}

// A terminated target is not activated and gets no keys; key creation is logged as failed on the
// target-process route. The restore still runs at 1.15 s.
TEST_F(TextInserterTest, TerminatedTargetGetsNoKeysAndTheRestoreStillRuns) {
    diagnostics.workspace.terminated.insert(editor.processId);
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(1.15);

    EXPECT_TRUE(diagnostics.workspace.activated.isEmpty());
    only(QStringLiteral("target_unavailable"));
    EXPECT_TRUE(keyPoster.posts.isEmpty());
    EXPECT_EQ(metadata(only(QStringLiteral("paste_key_creation_failed")), QStringLiteral("event_route")),
              u"target_process");
    EXPECT_EQ(pasteboard.contents, QList{userContent});
}

// Without a target, the keys carry no process ID and go through the global route, which logs pid
// 0.
TEST_F(TextInserterTest, WithoutTargetTheKeysGoToWhateverIsInFront) {
    inserter.insertPlainText(QStringLiteral("dictated"), std::nullopt, session);
    clock.advance(0.15);

    only(QStringLiteral("target_unavailable"));
    ASSERT_EQ(keyPoster.posts.size(), 1);
    EXPECT_FALSE(keyPoster.posts[0].processId);
    const QJsonObject posted = only(QStringLiteral("paste_keys_posted"));
    EXPECT_EQ(metadata(posted, QStringLiteral("event_route")), u"global_hid");
    EXPECT_EQ(metadata(posted, QStringLiteral("event_target_pid")), u"0");
}

// With diagnostics off, the only pasteboard read by 0.15 s is the one string read of the reassert
// check. Only the restore stays scheduled, and the log file is never created.
TEST_F(TextInserterTest, WithDiagnosticsOffOnlyTheReassertCheckReadsThePasteboard) {
    setDiagnostics(false);
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(0.15);
    EXPECT_EQ(pasteboard.stringReads, 1);
    // The restore is all that is left: no delayed environment snapshots.
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(1.0);
    EXPECT_EQ(pasteboard.contents, QList{userContent});
    EXPECT_FALSE(QFile::exists(diagnostics.log.filePath()));
}

// An empty pasteboard counts as content to restore: it is cleared again and clipboard_restored is
// logged.
TEST_F(TextInserterTest, AnEmptyPasteboardIsEmptyAgainAfterTheRestore) {
    pasteboard.contents.clear();
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(1.15);
    EXPECT_TRUE(pasteboard.contents.isEmpty());
    only(QStringLiteral("clipboard_restored"));
}

TEST_F(TextInserterTest, ASecondDictationWithinTheRestoreWindowEndsWithTheUserContent) {
    inserter.insertPlainText(QStringLiteral("first"), editor, session);
    clock.advance(0.5);
    const QUuid second = QUuid::createUuid();
    inserter.insertPlainText(QStringLiteral("second"), editor, second);
    EXPECT_EQ(pasteboard.itemReads, 1); // the first request's snapshot is reused
    clock.advance(0.15);
    EXPECT_EQ(keyPoster.posts.size(), 2);
    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("second"))});

    clock.advance(1.0);
    EXPECT_EQ(pasteboard.contents, QList{userContent});
    const QJsonObject skipped = only(QStringLiteral("clipboard_restore_skipped_new_content"));
    EXPECT_EQ(skipped[QStringLiteral("session")].toString(),
              session.toString(QUuid::WithoutBraces).toUpper());
    only(QStringLiteral("clipboard_restored"));
}

// The second request takes its snapshot after the foreign copy, so the restore brings back that
// copy.
TEST_F(TextInserterTest, AForeignCopyBetweenTwoDictationsIsWhatComesBack) {
    inserter.insertPlainText(QStringLiteral("first"), editor, session);
    clock.advance(0.5);
    pasteboard.writeForeign(QStringLiteral("copied in between"));
    inserter.insertPlainText(QStringLiteral("second"), editor, QUuid::createUuid());
    clock.advance(1.15);
    EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("copied in between"))});
}

// xterm and rxvt paste the primary selection: it holds the text for the paste and then comes back.
TEST_F(TextInserterTest, ThePrimarySelectionCarriesThePasteWhereTheTerminalReadsIt) {
    // Each case runs after the paste step. Quitting runs the pending restore at once; a newer
    // selection must survive; a second paste must also take over the primary selection and still
    // end with the user's selection.
    const PasteboardItem selected = plainItem(QStringLiteral("selected by the user"));
    struct Case {
        const char *name;
        std::function<void()> afterThePaste;
        QList<PasteboardItem> primary;
    };
    const QList<Case> cases = {
        {"put back with the clipboard", [] {}, {selected}},
        {"a newer selection is kept",
         [&] { primarySelection.writeForeign(QStringLiteral("selected later")); },
         {plainItem(QStringLiteral("selected later"))}},
        {"a second paste within the window",
         [&] {
             inserter.insertPlainText(QStringLiteral("second"), editor, QUuid::createUuid());
             clock.advance(TextInserter::pasteDelay);
             EXPECT_EQ(primarySelection.contents, QList{plainItem(QStringLiteral("second"))});
         },
         {selected}},
        {"quitting", [&] { inserter.restorePendingClipboardNow(); }, {selected}},
    };
    // Keys from this poster read the primary selection, so the inserter fills it at the paste step
    // along with the clipboard.
    keyPoster.source = KeyPoster::PasteSource::primarySelection;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        primarySelection.contents = {selected};
        pasteboard.contents = {userContent};
        inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
        EXPECT_EQ(primarySelection.contents, QList{selected}) << "untouched until the paste step";
        clock.advance(TextInserter::pasteDelay);
        EXPECT_EQ(primarySelection.contents, QList{plainItem(QStringLiteral("dictated"))});
        EXPECT_EQ(pasteboard.contents, QList{plainItem(QStringLiteral("dictated"))});
        c.afterThePaste();
        clock.advance(3.0);
        EXPECT_EQ(primarySelection.contents, c.primary);
        EXPECT_EQ(pasteboard.contents, QList{userContent});
    }

    // A paste that is not posted borrows nothing.
    primarySelection.contents = {selected};
    const qint64 count = primarySelection.count;
    diagnostics.workspace.terminated.insert(editor.processId);
    inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
    clock.advance(3.0);
    EXPECT_EQ(primarySelection.count, count);
}

// The blank case returns false and leaves the user's content. No case schedules a step, posts keys
// or logs a record.
TEST_F(TextInserterTest, CopyToClipboardWritesWithoutPasting) {
    struct Case {
        QString plain;
        QString html;
        bool written;
        QList<PasteboardItem> contents;
    };
    const QList<Case> cases = {
        {QStringLiteral(" a \u2014 b "), QString(), true, {plainItem(QStringLiteral("a \u2014 b"))}},
        {QStringLiteral("a"),
         QStringLiteral("<b>a</b>"),
         true,
         {PasteboardItem{{{Pasteboard::htmlType, "<b>a</b>"}, {Pasteboard::stringType, "a"}}}}},
        {QStringLiteral("  \n"), QStringLiteral("<b></b>"), false, {userContent}},
    };
    for (const Case &c : cases) {
        pasteboard.contents = {userContent};
        EXPECT_EQ(inserter.copyToClipboard(c.plain, c.html), c.written) << c.plain.toStdString();
        EXPECT_EQ(pasteboard.contents, c.contents) << c.plain.toStdString();
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_TRUE(keyPoster.posts.isEmpty());
    EXPECT_TRUE(diagnostics.records().isEmpty());
}

} // namespace

// At 0.1 s quitting comes before the post; at 0.5 s it comes after. A foreign copy or the keep
// switch leaves the pasteboard as it is. The steps still scheduled, and a second call, must then
// change nothing and post no keys.
TEST_F(TextInserterTest, QuittingPutsTheUserContentBackAtOnceUnlessItChanged) {
    struct Case {
        const char *name;
        double before; // seconds between the request and quitting
        bool foreignCopy;
        bool keepClipboard;
        QList<PasteboardItem> contents;
    };
    const QList<Case> cases = {
        {"before the paste", 0.1, false, false, {userContent}},
        {"after the paste", 0.5, false, false, {userContent}},
        {"after a copy of the user's", 0.5, true, false, {plainItem(QStringLiteral("copied by the user"))}},
        {"with the keep switch on", 0.5, false, true, {plainItem(QStringLiteral("dictated"))}},
    };
    for (const Case &c : cases) {
        pasteboard.contents = {userContent};
        diagnostics.standard.setBool(QStringLiteral("macPasteDiagnosticsKeepClipboard"), c.keepClipboard);
        inserter.insertPlainText(QStringLiteral("dictated"), editor, session);
        clock.advance(c.before);
        if (c.foreignCopy)
            pasteboard.writeForeign(QStringLiteral("copied by the user"));
        inserter.restorePendingClipboardNow();
        EXPECT_EQ(pasteboard.contents, c.contents) << c.name;
        // The scheduled steps find nothing left to do (no paste after quitting), and a second call neither.
        const qsizetype posts = keyPoster.posts.size();
        inserter.restorePendingClipboardNow();
        clock.advance(2.0);
        EXPECT_EQ(pasteboard.contents, c.contents) << c.name;
        EXPECT_EQ(keyPoster.posts.size(), posts) << c.name;
    }
}
