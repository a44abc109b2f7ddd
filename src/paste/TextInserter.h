// SPDX-License-Identifier: MIT
#pragma once

#include "paste/SessionInserter.h"
#include "platform/Pasteboard.h"
#include "platform/RunningApplication.h"

#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class DiagnosticsLog;
class KeyPoster;
class PasteEventTrace;
class Workspace;

// Puts a finished dictation into the target application: writes it to the pasteboard, activates the
// target's window, posts the paste shortcut 0.15 s later once that window has the keyboard focus and no
// shortcut of ours holds the keyboard (waiting up to 0.5 s more for both) and puts the earlier pasteboard
// contents back 1.0 s after that, unless someone else changed the pasteboard meanwhile. Where the focused
// window pastes the primary selection, that selection holds the text for the paste as well and is put back
// with the clipboard; where it would take HTML only through a dialog, the clipboard offers it the plain text
// alone. Main thread only.
class TextInserter final : public SessionInserter {
public:
    struct Environment {
        Clock &clock;
        Pasteboard &pasteboard;
        Pasteboard &primarySelection;
        Workspace &workspace;
        KeyPoster &keyPoster;
        DiagnosticsLog &diagnostics;
        PasteEventTrace &trace;
    };

    explicit TextInserter(Environment environment);
    ~TextInserter();
    Q_DISABLE_COPY_MOVE(TextInserter)

    void insertPlainText(const QString &text, const std::optional<RunningApplication> &target,
                         const QUuid &session) override;
    void insertFormattedText(const QString &plainText, const QString &html,
                             const std::optional<RunningApplication> &target, const QUuid &session) override;
    // Copies without pasting; false (and the pasteboard untouched) for empty text.
    bool copyToClipboard(const QString &plainText, const QString &html);
    // The application is quitting: puts the earlier pasteboard contents back now instead of after the
    // paste, unless someone else changed the pasteboard since our write.
    void restorePendingClipboardNow();

    // Called with the request's session when its keys were not posted (the target's window never had the
    // keyboard focus, the target quit): the text is not in the target, and the clipboard comes back.
    void setPasteNotPostedHandler(std::function<void(const QUuid &session)> handler) override;

    static constexpr double pasteDelay = 0.15;
    // How long the paste step waits for the target's window to have the keyboard focus and for a shortcut
    // of ours to let the keyboard go, and how often it looks.
    static constexpr double focusWait = 0.5;
    static constexpr double focusPollInterval = 0.05;
    static constexpr double restoreDelay = 1.0;
    static constexpr double afterKeyPostDelay = 0.3;
    static constexpr double afterRestoreWindowDelay = 1.25;

private:
    struct Request;

    void request(const QString &plainText, const QString &html,
                 const std::optional<RunningApplication> &target, const QUuid &session);
    void performPasteStep(const std::shared_ptr<Request> &request);
    void restoreClipboard(const std::shared_ptr<Request> &request);
    QList<PasteboardItem> snapshotForRequest();
    bool awaitsFocus(const Request &request);
    bool awaitsKeyboard(const Request &request);
    bool hasFocus(const std::optional<RunningApplication> &target);
    void borrowPrimarySelection(const std::shared_ptr<Request> &request);
    void restorePrimarySelection(Request &request);
    static QList<PasteboardItem> itemsOf(const QString &plainText, const QString &html);
    bool write(const QString &plainText, const QString &html);
    bool pasteboardHoldsText(const QString &text);
    QString elapsedMs(const Request &request) const;

    Environment m_env;
    // The request whose restore is still to come, with the contents it will put back.
    std::shared_ptr<Request> m_pendingRestore;
    // The request whose primary selection is still to be put back.
    std::shared_ptr<Request> m_pendingPrimary;
    std::function<void(const QUuid &session)> m_pasteNotPosted;
};
