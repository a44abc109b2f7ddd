// SPDX-License-Identifier: MIT
#include "paste/TextInserter.h"

#include "diagnostics/DiagnosticsLog.h"
#include "paste/PasteEventTrace.h"
#include "paste/PasteSessionTag.h"
#include "platform/Clock.h"
#include "platform/KeyPoster.h"
#include "platform/Workspace.h"
#include "settings/SharedConfig.h"

#include <QTextBoundaryFinder>
#include <utility>

namespace {

// User-perceived characters, as a person counts them.
qsizetype characterCount(const QString &text) {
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
    qint64 writtenCount = 0;
    qint64 postCount = 0;
    // The change count of our latest write, and whether a later request took over the restore.
    qint64 ownCount = 0;
    bool superseded = false;
    // Restored early because the application quits: nothing more is pasted.
    bool abandoned = false;
    // The paste step waits for the target's window to have the focus until then.
    double focusDeadline = 0;
    // The primary selection as it was, while this request's text holds it.
    bool primaryBorrowed = false;
    QList<PasteboardItem> primarySnapshot;
    qint64 primaryCount = 0;
};

TextInserter::TextInserter(Environment environment)
    : m_env(environment) {}

TextInserter::~TextInserter() = default;

void TextInserter::insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                                   const QUuid &session) {
    request(SharedConfig::normalizeDashes(text).trimmed(), QString(), target, session);
}

void TextInserter::insertFormattedText(const QString &plainText, const QString &html,
                                       const std::optional<RunningApplication> &target,
                                       const QUuid &session) {
    request(plainText.trimmed(), html, target, session);
}

void TextInserter::setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) {
    m_pasteNotPosted = std::move(handler);
}

void TextInserter::request(const QString &plainText, const QString &html,
                           const std::optional<RunningApplication> &target, const QUuid &session) {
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
    request->focusDeadline = request->startTime + pasteDelay + focusWait;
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

    request->snapshot = snapshotForRequest();
    write(plainText, html);
    request->writtenCount = pasteboard.changeCount();
    request->ownCount = request->writtenCount;
    m_pendingRestore = request;
    if (log.isEnabled()) {
        log.logPasteDiagnostic(
            QStringLiteral("clipboard_written"), session,
            {{QStringLiteral("intact"), DiagnosticsLog::boolText(pasteboardHoldsText(plainText))},
             {QStringLiteral("change_count"), QString::number(request->writtenCount)}});
    }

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
    if (pending && !pending->superseded && m_env.pasteboard.changeCount() == pending->ownCount) {
        pending->superseded = true;
        return pending->snapshot;
    }
    return m_env.pasteboard.items();
}

void TextInserter::performPasteStep(const std::shared_ptr<Request> &request) {
    if (request->abandoned)
        return;
    if (awaitsFocus(*request) || awaitsKeyboard(*request)) {
        m_env.clock.postAfter(focusPollInterval, [this, request] { performPasteStep(request); });
        return;
    }
    DiagnosticsLog &log = m_env.diagnostics;
    Pasteboard &pasteboard = m_env.pasteboard;
    // Keys go only into the target's window: typed anywhere else, they would paste into the wrong place.
    const bool focused = hasFocus(request->target);
    if (focused && !request->html.isEmpty() && !m_env.keyPoster.acceptsHtml()) {
        // Decided by the window that gets the keys, which has the focus only now.
        request->html.clear();
        write(request->plainText, request->html);
    } else if (pasteboard.changeCount() != request->writtenCount ||
               !pasteboardHoldsText(request->plainText)) {
        log.logPasteDiagnostic(QStringLiteral("clipboard_reasserted"), request->session,
                               {{QStringLiteral("change_count"), QString::number(pasteboard.changeCount())}});
        write(request->plainText, request->html);
    }
    request->postCount = pasteboard.changeCount();
    request->ownCount = request->postCount;

    log.pasteDiagnosticsEnvironment(QStringLiteral("before_key_post"), request->session, request->target);
    if (focused && m_env.keyPoster.pasteSource() == KeyPoster::PasteSource::primarySelection)
        borrowPrimarySelection(request);
    const bool posted = focused && m_env.keyPoster.postPasteShortcut(request->target, pasteSessionTag);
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
        const auto snapshotLater = [this, request](double delay, const QString &stage) {
            m_env.clock.postAfter(delay, [this, request, stage] {
                m_env.diagnostics.pasteDiagnosticsEnvironment(stage, request->session, request->target);
            });
        };
        snapshotLater(afterKeyPostDelay, QStringLiteral("after_key_post"));
        snapshotLater(afterRestoreWindowDelay, QStringLiteral("after_restore_window"));
    }
    m_env.clock.postAfter(restoreDelay, [this, request] { restoreClipboard(request); });
    if (!posted && m_pasteNotPosted)
        m_pasteNotPosted(request->session);
}

// The window manager may take a moment to hand the focus to the window activated for the paste.
bool TextInserter::awaitsFocus(const Request &request) {
    const auto &target = request.target;
    return target && m_env.clock.now() < request.focusDeadline && !m_env.workspace.isTerminated(*target) &&
           !m_env.workspace.hasKeyboardFocus(*target);
}

// The user still holds a shortcut of ours, which would take the keys; it is let go in a moment.
bool TextInserter::awaitsKeyboard(const Request &request) {
    return m_env.clock.now() < request.focusDeadline && m_env.keyPoster.ownShortcutHoldsKeyboard();
}

bool TextInserter::hasFocus(const std::optional<RunningApplication> &target) {
    return !target || (!m_env.workspace.isTerminated(*target) && m_env.workspace.hasKeyboardFocus(*target));
}

// Terminals that paste the primary selection get the text there too. As for the clipboard, while an
// earlier paste's text still holds it, that paste's snapshot is the one to put back.
void TextInserter::borrowPrimarySelection(const std::shared_ptr<Request> &request) {
    Pasteboard &primary = m_env.primarySelection;
    const std::shared_ptr<Request> pending = std::exchange(m_pendingPrimary, request);
    if (pending && pending->primaryBorrowed && primary.changeCount() == pending->primaryCount) {
        pending->primaryBorrowed = false;
        request->primarySnapshot = pending->primarySnapshot;
    } else {
        request->primarySnapshot = primary.items();
    }
    primary.clearAndWrite(itemsOf(request->plainText, request->html));
    request->primaryBorrowed = true;
    request->primaryCount = primary.changeCount();
}

// Unless someone selected something since.
void TextInserter::restorePrimarySelection(Request &request) {
    if (m_pendingPrimary.get() == &request)
        m_pendingPrimary.reset();
    if (!std::exchange(request.primaryBorrowed, false))
        return;
    if (m_env.primarySelection.changeCount() == request.primaryCount)
        m_env.primarySelection.clearAndWrite(request.primarySnapshot);
}

void TextInserter::restorePendingClipboardNow() {
    if (const std::shared_ptr<Request> primary = m_pendingPrimary)
        restorePrimarySelection(*primary);
    const std::shared_ptr<Request> pending = std::exchange(m_pendingRestore, nullptr);
    if (!pending || pending->superseded || pending->keepClipboard)
        return;
    // The scheduled steps then find nothing to do.
    pending->superseded = true;
    pending->abandoned = true;
    if (m_env.pasteboard.changeCount() != pending->ownCount)
        return;
    m_env.pasteboard.clearAndWrite(pending->snapshot);
    m_env.diagnostics.logPasteDiagnostic(QStringLiteral("clipboard_restored"), pending->session,
                                         {{QStringLiteral("elapsed_ms"), elapsedMs(*pending)}});
}

void TextInserter::restoreClipboard(const std::shared_ptr<Request> &request) {
    if (m_pendingRestore == request)
        m_pendingRestore.reset();
    if (request->abandoned)
        return;
    // The primary selection only carried the text for the paste: it comes back whatever the switch says.
    restorePrimarySelection(*request);
    DiagnosticsLog &log = m_env.diagnostics;
    Pasteboard &pasteboard = m_env.pasteboard;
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

bool TextInserter::copyToClipboard(const QString &plainText, const QString &html) {
    const QString trimmed = plainText.trimmed();
    if (trimmed.isEmpty())
        return false;
    return write(trimmed, html);
}

// The HTML (when there is any) and then the plain text, on one item.
QList<PasteboardItem> TextInserter::itemsOf(const QString &plainText, const QString &html) {
    PasteboardItem item;
    if (!html.isEmpty())
        item.data.append({Pasteboard::htmlType, html.toUtf8()});
    item.data.append({Pasteboard::stringType, plainText.toUtf8()});
    return {item};
}

bool TextInserter::write(const QString &plainText, const QString &html) {
    return m_env.pasteboard.clearAndWrite(itemsOf(plainText, html));
}

bool TextInserter::pasteboardHoldsText(const QString &text) {
    const std::optional<QString> value = m_env.pasteboard.string();
    return value && *value == text;
}

QString TextInserter::elapsedMs(const Request &request) const {
    return QString::number(qint64((m_env.clock.now() - request.startTime) * 1000.0));
}
