// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/LiveTranscript.h"
#include "markdown/FormattedText.h"
#include "platform/Clock.h"
#include "platform/RunningApplication.h"
#include "settings/SharedConfig.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DiagnosticsLog;
class KeychainStore;
class MacPermissions;
class OverlayController;
class OwnWindows;
class SessionInserter;
class SessionRewriter;
class SessionScreenReader;
class SessionTranscriber;
class SessionUsageRecorder;
class Workspace;

// Runs one hold-to-talk dictation at a time, from the press of the hotkey to the text in the
// application that was in front: the queued microphone start and its gates, the end on release,
// cancellation, finalisation (rewriting in the screen-aware mode) and delivery, and the usage record.
// Every queued step and task captures the session identifier and drops its result once it changed.
// Main thread only.
class DictationController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY publishedChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY publishedChanged)
    Q_PROPERTY(bool awaitingTranscription READ awaitingTranscription NOTIFY publishedChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY publishedChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY publishedChanged)
    Q_PROPERTY(QString practiceStatus READ practiceStatus NOTIFY publishedChanged)

public:
    using DictationMode = SharedConfig::DictationMode;

    struct Environment {
        Clock &clock;
        MacPermissions &permissions;
        KeychainStore &keychain;
        const SharedConfig &config;
        Workspace &workspace;
        OwnWindows &ownWindows;
        DiagnosticsLog &diagnostics;
        OverlayController &overlay;
        SessionTranscriber &transcriber;
        SessionRewriter &rewriter;
        SessionScreenReader &screen;
        SessionInserter &inserter;
        SessionUsageRecorder &usage;
    };

    static const QString notSignedInMessage;
    static const QString microphoneMessage;
    static const QString pasteNotPostedMessage;

    explicit DictationController(Environment environment, QObject *parent = nullptr);
    ~DictationController() override;
    Q_DISABLE_COPY_MOVE(DictationController)

    bool isRecording() const { return m_isRecording; }
    bool isProcessing() const { return m_isProcessing; }
    bool awaitingTranscription() const { return m_awaitingTranscription; }
    bool isBusy() const { return m_isRecording || m_isProcessing || m_awaitingTranscription; }
    const QString &liveText() const { return m_liveText; }
    const QString &lastTranscript() const { return m_lastTranscript; }
    const std::optional<FormattedText> &lastOutput() const { return m_lastOutput; }
    const QString &practiceStatus() const { return m_practiceStatus; }
    const QUuid &sessionID() const { return m_sessionID; }

    void beginSession(DictationMode mode);
    void endSession();
    void cancelSession();
    // Ends the session in flight without delivering its text (nor counting its words).
    void discardSession();
    void showModeChangeIfIdle(bool screenAware);
    void cancelPracticeSession();
    // The practice page empties it to bring back its ready hint.
    void setPracticeStatus(const QString &status);

    static qint64 countWords(const QString &text);

    std::function<bool()> practiceCanStart;
    std::function<QString()> practiceContext;
    std::function<void(const QString &)> practiceOutput;
    std::function<void(qint64)> onSessionComplete;
    std::function<bool()> sessionAllowed = [] { return true; };
    // Whether the session token cannot be read because the keyring is locked (asked when the session
    // is not allowed, to say why).
    std::function<bool()> keychainLocked = [] { return false; };
    std::function<bool()> usageRecordingAllowed = [] { return true; };

signals:
    void publishedChanged();

private:
    class ContextTask;

    void startDeferredSession(const QUuid &session, DictationMode mode);
    void startMicrophone(DictationMode mode);
    void captureSessionScreen();
    void rejectStartup(const QString &message);
    void microphoneDidStart();
    void applyRecognition(const QString &text);
    void forwardAudioLevel(float level);
    void transcriberDidStop(std::exception_ptr error);
    // Recording, processing, or held for the user's edit after the transcriber stopped.
    bool holdsSessionText() const;
    void applyOverlayEdit(const QString &text);
    void finishOverlayEditing();
    void startUsageRecord(qint64 words, std::optional<qint64> audioMs, std::optional<qint64> processingMs,
                          const QString &outcome);
    void finalizeSession(std::exception_ptr error);
    void finalizeEmptySession(std::exception_ptr error);
    void recordUsage(const QString &text);
    void deliverRawText(const QString &text);
    void deliverFormattedText(const FormattedText &formatted);
    static QCoro::Task<> refineAndDeliver(QPointer<DictationController> self, QUuid session,
                                          DictationMode mode, QString text, std::shared_ptr<bool> cancelled);
    void finishProcessing(const QUuid &session);
    void pasteNotPosted(const QUuid &session);
    bool isPracticeSession() const { return static_cast<bool>(m_sessionPracticeOutput); }
    void logWithElapsed(const QString &event);
    void log(const QString &event, const QMap<QString, QString> &fields = {});
    static QString errorText(std::exception_ptr error);

    Environment m_env;

    bool m_isRecording = false;
    QString m_liveText;
    QString m_lastTranscript;
    std::optional<FormattedText> m_lastOutput;
    QString m_practiceStatus;
    bool m_isProcessing = false;
    bool m_awaitingTranscription = false;

    QUuid m_sessionID = QUuid::createUuid();
    DictationMode m_sessionMode = DictationMode::composer;
    double m_startupTime = 0;
    std::optional<RunningApplication> m_targetApp;
    std::optional<DelayedCall> m_pendingStart;
    LiveTranscript m_transcript;
    // Until the first press no session owes text.
    bool m_didInsert = true;
    std::exception_ptr m_pendingEditError;
    std::function<void(const QString &)> m_sessionPracticeOutput;
    QString m_recoveryTranscript;
    QString m_recoveryLiveText;
    std::shared_ptr<ContextTask> m_contextTask;
    std::shared_ptr<bool> m_finalizationCancelled;
    QUuid m_usageActivityID = QUuid::createUuid();
    std::optional<QString> m_usageOwnerToken;
    std::optional<double> m_usageProcessingStart;
    bool m_usageFallback = false;
};
