// SPDX-License-Identifier: MIT
#include "dictation/DictationController.h"

#include "account/KeychainStore.h"
#include "diagnostics/DiagnosticsLog.h"
#include "dictation/MacPermissions.h"
#include "dictation/SessionTranscriber.h"
#include "overlay/OverlayController.h"
#include "paste/SessionInserter.h"
#include "platform/EnumText.h"
#include "platform/OwnWindows.h"
#include "platform/Workspace.h"
#include "rewriting/RefinementError.h"
#include "rewriting/SessionRewriter.h"
#include "screen/SessionScreenReader.h"
#include "speech/ProviderError.h"
#include "usage/SessionUsageRecorder.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace {

const QString noWordsHeard =
    QStringLiteral("No words heard. Hold the key, speak, then release to try again.");
const QString practiceSucceeded =
    QStringLiteral("You did it! Your voice became text. Try again, or finish setup.");
constexpr qint64 audioBytesPerSecond = 32000;

QString characterCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return QString::number(count);
}

bool isWordSeparator(char32_t scalar) {
    switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return QChar::isSpace(scalar);
    }
}

// Fire and forget: a usage record never fails the session that made it.
QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

const QString DictationController::notSignedInMessage =
    QStringLiteral("Sign in to Quillora to start dictating.");
const QString DictationController::microphoneMessage =
    QStringLiteral("Allow microphone access in Quillora settings.");
const QString DictationController::pasteNotPostedMessage =
    QStringLiteral("Couldn't paste into the window you were in. Use “Copy latest dictation” in the menu.");

// This session's screen text: filled once by the capture (or at once for practice), awaited once by
// the rewriting task. A cancelled task yields empty text.
class DictationController::ContextTask {
public:
    void finish(const QString &text) {
        if (m_result)
            return;
        m_result = m_cancelled ? QString() : text;
        if (m_waiter)
            std::exchange(m_waiter, {}).resume();
    }
    void cancel() {
        m_cancelled = true;
        finish({});
    }
    bool isCancelled() const { return m_cancelled; }

    // Holds the task by a shared pointer: awaiters may be copied on their way to the coroutine.
    struct Awaiter {
        std::shared_ptr<ContextTask> task;
        bool await_ready() const noexcept { return task->m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { task->m_waiter = waiter; }
        QString await_resume() const { return *task->m_result; }
    };

private:
    bool m_cancelled = false;
    std::optional<QString> m_result;
    std::coroutine_handle<> m_waiter;
};

DictationController::DictationController(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(environment) {
    OwnWindows &ownWindows = m_env.ownWindows;
    practiceCanStart = [&ownWindows] { return ownWindows.isApplicationActive(); };

    QPointer<DictationController> self(this);
    m_env.transcriber.setHandlers({
        .onTranscription =
            [self](const QString &text) {
                if (self)
                    self->applyRecognition(text);
            },
        .onAudioLevel =
            [self](float level) {
                if (self)
                    self->forwardAudioLevel(level);
            },
        .onStart =
            [self] {
                if (self)
                    self->microphoneDidStart();
            },
        .onStop =
            [self](std::exception_ptr error) {
                if (self)
                    self->transcriberDidStop(error);
            },
    });
    OverlayModel &model = m_env.overlay.model();
    model.onEdit = [self](const QString &text) {
        if (self)
            self->applyOverlayEdit(text);
    };
    model.onFinishEditing = [self] {
        if (self)
            self->finishOverlayEditing();
    };
    model.onClose = [self] {
        if (self)
            self->cancelSession();
    };
    m_env.inserter.setPasteNotPostedHandler([self](const QUuid &session) {
        if (self)
            self->pasteNotPosted(session);
    });
}

DictationController::~DictationController() {
    if (m_pendingStart)
        m_pendingStart->cancel();
    // A rewriting task still waiting finds the controller gone and ends without touching it.
    if (m_finalizationCancelled)
        *m_finalizationCancelled = true;
}

void DictationController::beginSession(DictationMode mode) {
    if (isBusy())
        return;
    if (practiceOutput && !(practiceCanStart && practiceCanStart()))
        return;
    m_recoveryTranscript = m_lastTranscript;
    m_recoveryLiveText = m_liveText;
    m_sessionPracticeOutput = practiceOutput;
    if (practiceOutput)
        setPracticeStatus(QStringLiteral("Getting your microphone ready..."));

    m_startupTime = m_env.clock.now();
    m_sessionID = QUuid::createUuid();
    m_sessionMode = mode;
    m_usageOwnerToken = m_env.keychain.keychainRead(QStringLiteral("sessionToken"));
    m_usageActivityID = QUuid::createUuid();
    m_usageProcessingStart.reset();
    m_usageFallback = false;
    m_targetApp = m_env.workspace.frontmostApplication();
    m_didInsert = false;

    m_liveText.clear();
    m_lastTranscript.clear();
    m_transcript = {};
    m_pendingEditError = nullptr;

    m_isRecording = true;
    m_awaitingTranscription = true;
    emit publishedChanged();

    // The start counts as queued before the overlay shows: presenting it waits for the window and handles
    // queued events meanwhile, the release among them, which must find the start to cancel.
    auto cancelled = std::make_shared<bool>(false);
    m_pendingStart = DelayedCall(cancelled);
    m_env.overlay.showPreparing(mode);
    logWithElapsed(QStringLiteral("overlay_presented"));
    if (*cancelled)
        return;

    QPointer<DictationController> self(this);
    m_env.clock.post([self, cancelled, session = m_sessionID, mode] {
        if (!*cancelled && self)
            self->startDeferredSession(session, mode);
    });
}

void DictationController::startDeferredSession(const QUuid &session, DictationMode mode) {
    if (m_sessionID != session || !m_isRecording)
        return;
    m_pendingStart.reset();
    startMicrophone(mode);
}

void DictationController::startMicrophone(DictationMode mode) {
    m_env.permissions.refreshPermissions();
    if (!sessionAllowed()) {
        rejectStartup(keychainLocked() ? ProviderError::keychainLocked().description() : notSignedInMessage);
        return;
    }
    if (!m_env.permissions.micGranted()) {
        rejectStartup(microphoneMessage);
        return;
    }
    log(QStringLiteral("session_started"), {{QStringLiteral("mode"), EnumText::toString(mode)},
                                            {QStringLiteral("capture_mode"), QStringLiteral("insert")}});
    m_env.diagnostics.pasteDiagnosticsEnvironment(QStringLiteral("session_start"), m_sessionID, m_targetApp);

    m_lastOutput.reset();
    if (m_contextTask)
        m_contextTask->cancel();
    m_contextTask.reset();
    if (isPracticeSession()) {
        m_contextTask = std::make_shared<ContextTask>();
        m_contextTask->finish(practiceContext ? practiceContext() : QString());
    } else if (mode == DictationMode::composer && m_targetApp) {
        captureSessionScreen();
    }
    emit publishedChanged();

    // The transcriber reads the selected language from the settings at its start.
    logWithElapsed(QStringLiteral("microphone_start_requested"));
    m_env.transcriber.start();
}

void DictationController::captureSessionScreen() {
    auto task = std::make_shared<ContextTask>();
    m_contextTask = task;
    QPointer<DictationController> self(this);
    m_env.screen.capture(static_cast<qint32>(m_targetApp->processId), false,
                         [self, task, session = m_sessionID](QString text) {
                             const bool current =
                                 self && !task->isCancelled() && self->m_sessionID == session;
                             task->finish(current ? text : QString());
                         });
}

void DictationController::rejectStartup(const QString &message) {
    m_lastTranscript = m_recoveryTranscript;
    m_liveText = m_recoveryLiveText;
    if (isPracticeSession())
        m_practiceStatus = message;
    m_isRecording = false;
    m_awaitingTranscription = false;
    m_didInsert = true;
    emit publishedChanged();
    log(QStringLiteral("startup_rejected"));
    m_env.overlay.showOverlayMessage(message);
}

void DictationController::microphoneDidStart() {
    if (!m_isRecording)
        return;
    if (isPracticeSession())
        setPracticeStatus(QStringLiteral("Listening - keep holding the key and speak."));
    logWithElapsed(QStringLiteral("microphone_ready"));
    m_env.overlay.showListening(m_sessionMode, m_sessionMode != DictationMode::raw);
}

void DictationController::applyRecognition(const QString &text) {
    m_transcript.rebaseUserEdits(text);
    m_liveText = m_transcript.text;
    m_env.overlay.model().setText(m_liveText);
    emit publishedChanged();
}

void DictationController::forwardAudioLevel(float level) {
    m_env.overlay.model().audio().setLevel(std::clamp(static_cast<double>(level), 0.0, 1.0));
}

void DictationController::transcriberDidStop(std::exception_ptr error) {
    if (!m_usageProcessingStart)
        m_usageProcessingStart = m_env.clock.now();
    m_awaitingTranscription = false;
    m_isRecording = false;
    emit publishedChanged();
    finalizeSession(error);
}

void DictationController::endSession() {
    if (!m_usageProcessingStart)
        m_usageProcessingStart = m_env.clock.now();
    if (!m_isRecording)
        return;
    m_isRecording = false;

    if (m_pendingStart) {
        m_pendingStart->cancel();
        m_pendingStart.reset();
        m_awaitingTranscription = false;
        m_didInsert = true;
        if (isPracticeSession())
            m_practiceStatus = noWordsHeard;
        emit publishedChanged();
        log(QStringLiteral("startup_cancelled_before_microphone"));
        m_env.overlay.hideOverlay();
        return;
    }

    m_isProcessing = true;
    if (isPracticeSession())
        m_practiceStatus = QStringLiteral("Writing your words...");
    emit publishedChanged();
    SessionTranscriber &transcriber = m_env.transcriber;
    if (transcriber.isRecording()) {
        OverlayModel &model = m_env.overlay.model();
        model.setState(OverlayState::of(OverlayState::Kind::processing));
        model.audio().setLevel(0);
        m_env.overlay.presentOverlay(false);
        transcriber.stop();
    } else if (transcriber.isStarting()) {
        transcriber.stop();
    } else {
        finalizeSession(nullptr);
    }
}

bool DictationController::holdsSessionText() const {
    // A finalisation held for the user's edit still owes the text.
    const bool heldForEdit = !m_didInsert && !m_isRecording && !m_awaitingTranscription;
    return m_isRecording || m_isProcessing || heldForEdit;
}

void DictationController::cancelSession() {
    const QString text = m_liveText.trimmed();
    // The stop button inserts the text the session still holds.
    const bool wasActive = holdsSessionText();
    if (m_pendingStart) {
        m_pendingStart->cancel();
        m_pendingStart.reset();
        m_awaitingTranscription = false;
    }
    m_didInsert = true;
    m_sessionID = QUuid::createUuid();
    if (m_finalizationCancelled)
        *m_finalizationCancelled = true;
    m_finalizationCancelled.reset();
    if (const auto task = std::exchange(m_contextTask, nullptr))
        task->cancel();

    m_isProcessing = false;
    m_isRecording = false;
    emit publishedChanged();
    if (m_env.transcriber.isRecording() || m_env.transcriber.isStarting())
        m_env.transcriber.stop();

    if (wasActive && !text.isEmpty()) {
        m_lastTranscript = text;
        emit publishedChanged();
        recordUsage(text);
        deliverRawText(text);
    } else {
        m_env.overlay.hideOverlay();
    }
}

void DictationController::discardSession() {
    m_liveText.clear();
    cancelSession();
}

void DictationController::applyOverlayEdit(const QString &text) {
    if (m_didInsert || !holdsSessionText())
        return;
    m_transcript.text = text;
    m_liveText = text;
    emit publishedChanged();
}

void DictationController::finishOverlayEditing() {
    m_env.overlay.endOverlayEditing();
    if (!m_isRecording && !m_awaitingTranscription)
        finalizeSession(m_pendingEditError);
}

// Text held for the user's edit keeps its card (with Done and the stop button) over the notice.
void DictationController::showModeChangeIfIdle(bool screenAware) {
    if (!isBusy() && !holdsSessionText())
        m_env.overlay.showModeChanged(screenAware);
}

void DictationController::cancelPracticeSession() {
    if (!practiceOutput && !m_sessionPracticeOutput)
        return;
    if (!isBusy())
        return;
    discardSession();
    m_sessionPracticeOutput = nullptr;
    setPracticeStatus(QStringLiteral("Ready to try again."));
}

void DictationController::finalizeSession(std::exception_ptr error) {
    if (m_didInsert)
        return;
    if (m_env.overlay.model().isEditing()) {
        m_pendingEditError = error;
        return;
    }
    m_didInsert = true;
    m_isProcessing = true;
    const QString text = m_liveText.trimmed();
    m_lastTranscript = text;
    emit publishedChanged();
    log(QStringLiteral("transcription_finalized"),
        {{QStringLiteral("characters"), characterCount(text)},
         {QStringLiteral("has_error"), DiagnosticsLog::boolText(error != nullptr)}});

    if (text.isEmpty()) {
        finalizeEmptySession(error);
        return;
    }
    if (m_sessionMode == DictationMode::composer) {
        OverlayModel &model = m_env.overlay.model();
        model.setState(OverlayState::of(OverlayState::Kind::processing));
        model.audio().setLevel(0);
        m_env.overlay.presentOverlay(false);
        log(QStringLiteral("refinement_started"));
        auto cancelled = std::make_shared<bool>(false);
        m_finalizationCancelled = cancelled;
        refineAndDeliver(QPointer<DictationController>(this), m_sessionID, m_sessionMode, text, cancelled);
        return;
    }
    m_isProcessing = false;
    emit publishedChanged();
    recordUsage(text);
    deliverRawText(text);
}

void DictationController::finalizeEmptySession(std::exception_ptr error) {
    const QString outcome = error ? QStringLiteral("failed") : QStringLiteral("cancelled");
    if (!isPracticeSession())
        startUsageRecord(0, std::nullopt, std::nullopt, outcome);
    else
        m_practiceStatus = error ? errorText(error) : noWordsHeard;
    m_isProcessing = false;
    emit publishedChanged();
    if (error)
        m_env.overlay.showOverlayMessage(errorText(error));
    else
        m_env.overlay.hideOverlay();
}

QCoro::Task<> DictationController::refineAndDeliver(QPointer<DictationController> self, QUuid session,
                                                    DictationMode mode, QString text,
                                                    std::shared_ptr<bool> cancelled) {
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        QString screenText;
        if (self->m_contextTask) {
            // A named awaiter: temporaries inside co_await are not safe with every compiler.
            ContextTask::Awaiter context{self->m_contextTask};
            screenText = co_await context;
        }
        if (*cancelled || !self)
            throw std::runtime_error("cancelled");
        const QString reply = co_await self->m_env.rewriter.refine(text, screenText, mode);
        if (*cancelled || !self)
            throw std::runtime_error("cancelled");
        if (self->m_sessionID == session) {
            self->log(QStringLiteral("refinement_finished"),
                      {{QStringLiteral("characters"), characterCount(reply)}});
            const FormattedText formatted = FormattedText::fromMarkdown(reply);
            // The conversion drops raw HTML: a reply of nothing else would paste nothing.
            if (formatted.plainText.trimmed().isEmpty())
                throw RefinementError::empty();
            self->recordUsage(reply);
            self->deliverFormattedText(formatted);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !*cancelled && self->m_sessionID == session) {
        self->log(QStringLiteral("refinement_failed_using_raw"));
        const QString message = errorText(failure);
        self->deliverRawText(text);
        self->m_usageFallback = true;
        self->recordUsage(text);
        self->m_env.overlay.showOverlayMessage(message);
    }
    self->finishProcessing(session);
}

void DictationController::finishProcessing(const QUuid &session) {
    if (m_sessionID != session)
        return;
    m_isProcessing = false;
    m_finalizationCancelled.reset();
    emit publishedChanged();
}

void DictationController::deliverRawText(const QString &text) {
    const QString normalized = SharedConfig::normalizeDashes(text);
    m_lastOutput = FormattedText{normalized, QString()};
    emit publishedChanged();
    m_env.diagnostics.pasteDiagnosticsEnvironment(QStringLiteral("before_overlay_dismissal"), m_sessionID,
                                                  m_targetApp);
    m_env.overlay.hideOverlay();
    if (!isPracticeSession()) {
        m_env.inserter.insertPlainText(text, m_targetApp, m_sessionID);
        return;
    }
    m_sessionPracticeOutput(m_lastOutput->plainText);
    setPracticeStatus(practiceSucceeded);
}

void DictationController::deliverFormattedText(const FormattedText &formatted) {
    m_lastOutput = formatted;
    emit publishedChanged();
    m_env.diagnostics.pasteDiagnosticsEnvironment(QStringLiteral("before_overlay_dismissal"), m_sessionID,
                                                  m_targetApp);
    m_env.overlay.hideOverlay();
    if (isPracticeSession()) {
        m_sessionPracticeOutput(formatted.plainText);
        setPracticeStatus(practiceSucceeded);
        return;
    }
    m_env.inserter.insertFormattedText(formatted.plainText, formatted.html, m_targetApp, m_sessionID);
}

// The text stays the latest dictation, for "Copy latest dictation"; a newer session keeps the overlay.
void DictationController::pasteNotPosted(const QUuid &session) {
    if (session == m_sessionID)
        m_env.overlay.showOverlayMessage(pasteNotPostedMessage);
}

void DictationController::recordUsage(const QString &text) {
    if (isPracticeSession() || !usageRecordingAllowed())
        return;
    const qint64 words = countWords(text);
    if (words < 1)
        return;
    m_env.config.recordWords(words);
    if (onSessionComplete)
        onSessionComplete(words);
    const qint64 audioMs = m_env.transcriber.usageAudioBytes() * 1000 / audioBytesPerSecond;
    std::optional<qint64> processingMs;
    if (m_usageProcessingStart)
        processingMs =
            std::max<qint64>(0, static_cast<qint64>((m_env.clock.now() - *m_usageProcessingStart) * 1000));
    const QString outcome = m_usageFallback ? QStringLiteral("fallback") : QStringLiteral("completed");
    startUsageRecord(words, audioMs, processingMs, outcome);
}

// A task of its own that begins on a later turn of the main loop: the record reads the keychain and
// writes the outbox, which must not hold up the delivery that follows.
void DictationController::startUsageRecord(qint64 words, std::optional<qint64> audioMs,
                                           std::optional<qint64> processingMs, const QString &outcome) {
    m_env.clock.post([self = QPointer(this), words, activity = m_usageActivityID,
                      mode = EnumText::toString(m_sessionMode), audioMs, processingMs, outcome,
                      owner = m_usageOwnerToken] {
        if (self)
            runDetached(
                self->m_env.usage.record(words, activity, mode, audioMs, processingMs, outcome, owner));
    });
}

qint64 DictationController::countWords(const QString &text) {
    // Character by character, each judged by its first scalar, so that a mark on a space stays a space.
    qint64 words = 0;
    bool inWord = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
        if (isWordSeparator(first)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

void DictationController::setPracticeStatus(const QString &status) {
    m_practiceStatus = status;
    emit publishedChanged();
}

void DictationController::logWithElapsed(const QString &event) {
    const auto elapsed = static_cast<qint64>((m_env.clock.now() - m_startupTime) * 1000);
    log(event, {{QStringLiteral("elapsed_ms"), QString::number(elapsed)}});
}

void DictationController::log(const QString &event, const QMap<QString, QString> &fields) {
    m_env.diagnostics.logPasteDiagnostic(event, m_sessionID, fields);
}

QString DictationController::errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}
