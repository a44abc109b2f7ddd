// SPDX-License-Identifier: MIT
#include "TextInserter.h"

#include "Clock.h"
#include "DiagnosticsLog.h"
#include "KeyPoster.h"
#include "PasteEventTrace.h"
#include "PasteSessionTag.h"
#include "SharedConfig.h"
#include "Workspace.h"

#include <QTextBoundaryFinder>
#include <utility>

namespace {

// User-perceived characters, as a person counts them.
qsizetype characterCount(const QString &text) {
    // Pastes text into another application through the pasteboard in timed steps. request
    // snapshots the current contents, writes the text, activates the target and schedules
    // performPasteStep after pasteDelay. That step writes the text again if it was replaced, posts
    // the paste shortcut and schedules restoreClipboard after restoreDelay. Each request passes
    // through these callbacks in a shared_ptr. m_pendingRestore holds the newest one whose restore
    // is still due, so a second request or quitting can take over its snapshot. Pasteboard change
    // counts stored in the Request decide whether the pasteboard still holds our write and may be
    // put back.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

struct TextInserter::Request {
    QString plainText;
    QString html; // empty for a plain request
    QUuid session;
    std::optional<RunningApplication> target;
    double startTime = 0;
    bool keepClipboard = false;
    QList<PasteboardItem> snapshot;
    // Change count right after this request's write; the paste step writes again when the count
    // differs.
    qint64 writtenCount = 0;
    // Change count just before the shortcut goes out, after any rewrite; restoreClipboard puts the
    // snapshot back only while the count still equals it.
    qint64 postCount = 0;
    // The change count of our latest write, and whether a later request took over the restore.
    qint64 ownCount = 0;
    bool superseded = false;
    // Restored early because the application quits: nothing more is pasted.
    bool abandoned = false;
};

TextInserter::TextInserter(Environment environment)
    : m_env(environment) {}

TextInserter::~TextInserter() = default;

void TextInserter::insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                                   const QUuid &session) {
    // Dashes are normalized before trimming; the formatted path trims only the plain text and
    // passes the HTML as given.
    request(SharedConfig::normalizeDashes(text).trimmed(), QString(), target, session);
}

void TextInserter::insertFormattedText(const QString &plainText, const QString &html,
                                       const std::optional<RunningApplication> &target,
                                       const QUuid &session) {
    request(plainText.trimmed(), html, target, session);
}

void TextInserter::request(const QString &plainText, const QString &html,
                           const std::optional<RunningApplication> &target, const QUuid &session) {
    // Text that trims to empty starts nothing: no log entry, no pasteboard write, no scheduled
    // step.
    if (plainText.isEmpty())
        return;
    DiagnosticsLog &log = m_env.diagnostics;
    Pasteboard &pasteboard = m_env.pasteboard;
    auto request = std::make_shared<Request>();
    request->plainText = plainText;
    request->html = html;
    request->session = session;
    request->target = target;
    request->startTime = m_env.clock.now();
    request->keepClipboard = log.pasteDiagnosticsKeepClipboard();

    log.setLastPasteSessionID(session);
    log.logPasteDiagnostic(
        QStringLiteral("paste_requested"), session,
        {{QStringLiteral("format"),
          html.isEmpty() ? QStringLiteral("plain") : QStringLiteral("html_and_plain")},
         {QStringLiteral("characters"), QString::number(characterCount(plainText))},
         {QStringLiteral("keep_clipboard"), DiagnosticsLog::boolText(request->keepClipboard)},
         {QStringLiteral("clipboard_change_count"), QString::number(pasteboard.changeCount())}});
    log.pasteDiagnosticsEnvironment(QStringLiteral("paste_requested"), session, target);
    m_env.trace.startPasteShortcutTrace(session, target);

    // The snapshot must be taken before write, or it would capture our own text instead of the
    // earlier contents.
    request->snapshot = snapshotForRequest();
    write(plainText, html);
    request->writtenCount = pasteboard.changeCount();
    request->ownCount = request->writtenCount;
    // Replacing the pending request does not cancel the earlier request's scheduled steps; they
    // still run and check their own flags and counts.
    m_pendingRestore = request;
    if (log.isEnabled()) {
        log.logPasteDiagnostic(
            QStringLiteral("clipboard_written"), session,
            {{QStringLiteral("intact"), DiagnosticsLog::boolText(pasteboardHoldsText(plainText))},
             {QStringLiteral("change_count"), QString::number(request->writtenCount)}});
    }

    // The paste step is scheduled even when the target is missing or gone; postPasteShortcut then
    // posts without a process, or gives up for a terminated target.
    if (!target || m_env.workspace.isTerminated(*target)) {
        log.logPasteDiagnostic(QStringLiteral("target_unavailable"), session);
    } else {
        const bool accepted = m_env.workspace.activate(*target);
        log.logPasteDiagnostic(QStringLiteral("activation_requested"), session,
                               {{QStringLiteral("accepted"), DiagnosticsLog::boolText(accepted)}});
    }
    m_env.clock.postAfter(pasteDelay, [this, request] { performPasteStep(request); });
    // Inside the wait, so that the paste step finds the answer ready.
    m_env.keyPoster.preparePasteShortcut();
}

// While an earlier request's restore is pending and the pasteboard still holds that request's text, the
// pasteboard holds no user content: the earlier request's snapshot is the one to put back, so that a
// quick second dictation does not leave the first one on the pasteboard for good.
QList<PasteboardItem> TextInserter::snapshotForRequest() {
    const std::shared_ptr<Request> pending = m_pendingRestore;
    // Taking over marks the earlier request superseded, so its restore logs a skip and only the
    // newer one restores. Example: A writes and the count reads 7; B arrives before A's restore
    // with the count still 7 and reuses A's snapshot.
    if (pending && !pending->superseded && m_env.pasteboard.changeCount() == pending->ownCount) {
        pending->superseded = true;
        return pending->snapshot;
    }
    return m_env.pasteboard.items();
}

void TextInserter::performPasteStep(const std::shared_ptr<Request> &request) {
    if (request->abandoned)
        return;
    DiagnosticsLog &log = m_env.diagnostics;
    Pasteboard &pasteboard = m_env.pasteboard;
    if (pasteboard.changeCount() != request->writtenCount || !pasteboardHoldsText(request->plainText)) {
        log.logPasteDiagnostic(QStringLiteral("clipboard_reasserted"), request->session,
                               {{QStringLiteral("change_count"), QString::number(pasteboard.changeCount())}});
        write(request->plainText, request->html);
    }
    request->postCount = pasteboard.changeCount();
    // ownCount follows any rewrite so that snapshotForRequest and restorePendingClipboardNow still
    // recognise the pasteboard as ours.
    request->ownCount = request->postCount;

    log.pasteDiagnosticsEnvironment(QStringLiteral("before_key_post"), request->session, request->target);
    const bool posted = postPasteShortcut(request->target);
    if (log.isEnabled()) {
        const auto &target = request->target;
        log.logPasteDiagnostic(
            posted ? QStringLiteral("paste_keys_posted") : QStringLiteral("paste_key_creation_failed"),
            request->session,
            {{QStringLiteral("elapsed_ms"), elapsedMs(*request)},
             {QStringLiteral("clipboard_intact"),
              DiagnosticsLog::boolText(pasteboardHoldsText(request->plainText))},
             {QStringLiteral("change_count"), QString::number(request->postCount)},
             {QStringLiteral("delivery"), QStringLiteral("unverified")},
             {QStringLiteral("event_route"),
              target ? QStringLiteral("target_process") : QStringLiteral("global_hid")},
             {QStringLiteral("event_target_pid"), QString::number(target ? target->processId : 0)}});
        // With diagnostics on, environment snapshots follow at 0.3 s and 1.25 s after the key
        // post; the second lands after the restore at 1.0 s.
        const auto snapshotLater = [this, request](double delay, const QString &stage) {
            m_env.clock.postAfter(delay, [this, request, stage] {
                m_env.diagnostics.pasteDiagnosticsEnvironment(stage, request->session, request->target);
            });
        };
        snapshotLater(afterKeyPostDelay, QStringLiteral("after_key_post"));
        snapshotLater(afterRestoreWindowDelay, QStringLiteral("after_restore_window"));
    }
    m_env.clock.postAfter(restoreDelay, [this, request] { restoreClipboard(request); });
}

void TextInserter::restorePendingClipboardNow() {
    const std::shared_ptr<Request> pending = std::exchange(m_pendingRestore, nullptr);
    // Taking the pointer first makes a repeated call a no-op; with keepClipboard the request is
    // left alone and its scheduled steps still run.
    if (!pending || pending->superseded || pending->keepClipboard)
        return;
    // The scheduled steps then find nothing to do.
    pending->superseded = true;
    pending->abandoned = true;
    // Both flags are set before this check, so the paste is cancelled even when someone else
    // changed the pasteboard, in which case nothing is restored.
    if (m_env.pasteboard.changeCount() != pending->ownCount)
        return;
    m_env.pasteboard.clearAndWrite(pending->snapshot);
    m_env.diagnostics.logPasteDiagnostic(QStringLiteral("clipboard_restored"), pending->session,
                                         {{QStringLiteral("elapsed_ms"), elapsedMs(*pending)}});
}

void TextInserter::restoreClipboard(const std::shared_ptr<Request> &request) {
    // Cleared only while it is still this request, so a newer pending request keeps its claim.
    if (m_pendingRestore == request)
        m_pendingRestore.reset();
    if (request->abandoned)
        return;
    DiagnosticsLog &log = m_env.diagnostics;
    Pasteboard &pasteboard = m_env.pasteboard;
    // keepClipboard wins; otherwise the snapshot goes back only if no later request took over and
    // the count still matches the one at key post.
    if (request->keepClipboard) {
        log.logPasteDiagnostic(QStringLiteral("clipboard_retained_for_diagnostics"), request->session);
    } else if (!request->superseded && pasteboard.changeCount() == request->postCount) {
        pasteboard.clearAndWrite(request->snapshot);
        log.logPasteDiagnostic(QStringLiteral("clipboard_restored"), request->session,
                               {{QStringLiteral("elapsed_ms"), elapsedMs(*request)}});
    } else {
        log.logPasteDiagnostic(QStringLiteral("clipboard_restore_skipped_new_content"), request->session,
                               {{QStringLiteral("change_count"), QString::number(pasteboard.changeCount())}});
    }
}

bool TextInserter::postPasteShortcut(const std::optional<RunningApplication> &target) {
    if (target && m_env.workspace.isTerminated(*target))
        return false;
    return m_env.keyPoster.postPasteShortcut(target ? std::optional(target->processId) : std::nullopt,
                                             pasteSessionTag);
}

bool TextInserter::copyToClipboard(const QString &plainText, const QString &html) {
    // Trimmed like a paste, but no snapshot is taken and nothing is scheduled.
    const QString trimmed = plainText.trimmed();
    if (trimmed.isEmpty())
        return false;
    return write(trimmed, html);
}

// The HTML (when there is any) and then the plain text, on one item.
bool TextInserter::write(const QString &plainText, const QString &html) {
    PasteboardItem item;
    if (!html.isEmpty())
        item.data.append({Pasteboard::htmlType, html.toUtf8()});
    item.data.append({Pasteboard::stringType, plainText.toUtf8()});
    // clearAndWrite replaces every existing item, and its result is what write and copyToClipboard
    // return.
    return m_env.pasteboard.clearAndWrite({item});
}

bool TextInserter::pasteboardHoldsText(const QString &text) {
    const std::optional<QString> value = m_env.pasteboard.string();
    // A pasteboard without a string counts as not holding the text.
    return value && *value == text;
}

QString TextInserter::elapsedMs(const Request &request) const {
    // The clock counts seconds; the difference is truncated to whole milliseconds, so 1.2349 s
    // reads "1234".
    return QString::number(qint64((m_env.clock.now() - request.startTime) * 1000.0));
}
