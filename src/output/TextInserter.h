// SPDX-License-Identifier: MIT
#pragma once

#include "Pasteboard.h"
#include "RunningApplication.h"
#include "SessionInserter.h"

#include <QUuid>
#include <memory>
#include <optional>

class Clock;
class DiagnosticsLog;
class KeyPoster;
class PasteEventTrace;
class Workspace;

// Puts a finished dictation into the target application: writes it to the pasteboard, activates the
// target, posts the paste shortcut 0.15 s later and puts the earlier pasteboard contents back 1.0 s
// after that, unless someone else changed the pasteboard meanwhile. Main thread only.
class TextInserter final : public SessionInserter {
public:
    struct Environment {
        Clock &clock;
        Pasteboard &pasteboard;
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

    static constexpr double pasteDelay = 0.15;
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
    bool postPasteShortcut(const std::optional<RunningApplication> &target);
    bool write(const QString &plainText, const QString &html);
    bool pasteboardHoldsText(const QString &text);
    QString elapsedMs(const Request &request) const;

    Environment m_env;
    // The request whose restore is still to come, with the contents it will put back.
    std::shared_ptr<Request> m_pendingRestore;
};
