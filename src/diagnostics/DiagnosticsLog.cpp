// SPDX-License-Identifier: MIT
#include "diagnostics/DiagnosticsLog.h"

#include "platform/Accessibility.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clock.h"
#include "platform/DecimalText.h"
#include "platform/DefaultsStore.h"
#include "platform/InputState.h"
#include "platform/OwnWindows.h"
#include "platform/SerialQueue.h"
#include "platform/StandardDefaultsKeys.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds each probed accessibility element may take to answer. The probes run on the serial
// queue, so every write queued after them waits behind these calls.
constexpr double probeMessagingTimeout = 0.04;
// Cap on stored session-start focus elements. When the cap is reached, the map is cleared as a
// whole rather than trimmed: the 33rd session start empties all 32 entries and then stores itself.
constexpr qsizetype sessionStartFocusLimit = 32;

// Upper-case UUID without braces, or "none" for records not tied to a session, such as
// `diagnostics_started`.
QString sessionText(const std::optional<QUuid> &session) {
    return session ? session->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("none");
}

// A failed write only produces this warning. The record is dropped and never retried.
void reportWriteFailure() {
    qWarning("Quillora: could not write paste diagnostics");
}

// Creates the folder and every missing parent with 0700; existing folders keep their permissions.
bool makePrivateFolder(const QString &path) {
    // The cleaned path is created one prefix at a time. For "/a/b" it runs mkdir on "/a" and then
    // on "/a/b". `next` starts at 1 so that an absolute path's leading slash does not produce an
    // empty first prefix.
    const QString clean = QDir::cleanPath(path);
    qsizetype next = 1;
    while (next <= clean.size()) {
        qsizetype slash = clean.indexOf(u'/', next);
        if (slash < 0)
            slash = clean.size();
        const QByteArray part = clean.left(slash).toLocal8Bit();
        // `EEXIST` is accepted for existing prefixes. It is also returned for a plain file, which
        // is why the final `stat` checks for a directory.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        next = slash + 1;
    }
    struct stat info {};
    return ::stat(clean.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file is opened without `O_CREAT`, so it must already exist; `writeRecord` creates it just
// before calling this. `end` records the length before writing, so that a failed write can be
// rolled back to it.
bool appendLine(const QString &path, const QByteArray &line) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    bool written = end >= 0;
    qsizetype offset = 0;
    // Partial writes resume at `offset`, and `EINTR` retries the same write. A zero or negative
    // return ends the loop with `written` false. For example, 60 bytes of a 100-byte line followed
    // by an error truncates the file back to `end`.
    while (written && offset < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + offset, size_t(line.size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        offset += n > 0 ? n : 0;
    }
    // A write that stopped short (a full disk) would leave a fragment without its line feed, and the next
    // record would be glued onto it; cutting the file back drops this record alone.
    if (!written && offset > 0)
        while (::ftruncate(fd, end) != 0 && errno == EINTR) {
        }
    ::close(fd);
    // Returns false when open, seek or any write fails. In that case a partly written line has
    // already been removed.
    return written;
}

// The order decides the text: an error code, then "element" for any element result, then
// "unknown", then "true"/"false" for booleans, and otherwise the value's string form.
QString attributeText(const AccessibilityValue &result) {
    if (result.error != AccessibilityError::success)
        return QStringLiteral("error:") + QString::number(result.error);
    if (result.element || !result.elements.isEmpty())
        return QStringLiteral("element");
    if (!result.value.isValid())
        return QStringLiteral("unknown");
    if (result.value.typeId() == QMetaType::Bool)
        return DiagnosticsLog::boolText(result.value.toBool());
    return result.value.toString();
}

} // namespace

// Wall time and uptime are taken when the event is logged, not when it is written, so a delay on
// the queue does not shift the timestamps.
struct DiagnosticsLog::Record {
    QString event;
    std::optional<QUuid> session;
    DiagnosticFields fields;
    QDateTime time;
    double uptime = 0;
};

// `m_enabled` is read once here and then reread by the defaults change handler whenever the store
// changes.
DiagnosticsLog::DiagnosticsLog(Environment environment)
    : m_env(std::move(environment))
    , m_enabled(m_env.standardDefaults.boolValue(StandardDefaultsKeys::pasteDiagnosticsEnabled))
    , m_switchHandler(m_env.standardDefaults.addChangeHandler([this] { reloadSwitches(); }))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("app.quillora.paste-diagnostics"))) {}

// The handler is removed first, so no reload can run while the members are being torn down.
DiagnosticsLog::~DiagnosticsLog() {
    m_env.standardDefaults.removeChangeHandler(m_switchHandler);
    // Queued writes and probes read the members below; they finish before any of them goes away.
    m_queue.reset();
}

QString DiagnosticsLog::boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// `XDG_STATE_HOME` is used only when it is set to an absolute path. When it is unset or relative,
// the logs go under the home folder's ".local/state".
QString DiagnosticsLog::defaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillora/logs");
}

QString DiagnosticsLog::filePath() const {
    return m_env.folder + QStringLiteral("/paste-diagnostics.jsonl");
}

// Only one earlier file is kept; each rotation replaces it.
QString DiagnosticsLog::previousFilePath() const {
    return m_env.folder + QStringLiteral("/paste-diagnostics.previous.jsonl");
}

// Only the enabled flag is cached here. The keep-clipboard flag is read from the store on each
// call.
void DiagnosticsLog::reloadSwitches() {
    m_enabled = m_env.standardDefaults.boolValue(StandardDefaultsKeys::pasteDiagnosticsEnabled);
}

bool DiagnosticsLog::pasteDiagnosticsKeepClipboard() const {
    return isEnabled() &&
           m_env.standardDefaults.boolValue(StandardDefaultsKeys::pasteDiagnosticsKeepClipboard);
}

// The switch is checked on the caller's thread, so an event logged while logging is off never
// reaches the queue.
void DiagnosticsLog::logPasteDiagnostic(const QString &event, std::optional<QUuid> session,
                                        const DiagnosticFields &fields) {
    if (!isEnabled())
        return;
    enqueueRecord(Record{event, session, fields, m_env.clock.wallNow(), m_env.clock.now()});
}

void DiagnosticsLog::enqueueRecord(Record record) {
    // Records are written on the serial queue in the order they were logged.
    m_queue->async([this, record = std::move(record)] { writeRecord(record); });
}

// `keep_clipboard` is computed at call time and is always "false" while logging is off, although
// nothing is logged then anyway.
void DiagnosticsLog::logDiagnosticsStarted() {
    logPasteDiagnostic(
        QStringLiteral("diagnostics_started"), std::nullopt,
        {{QStringLiteral("version"), m_env.bundle.shortVersion.value_or(QStringLiteral("unknown"))},
         {QStringLiteral("build"), m_env.bundle.build.value_or(QStringLiteral("unknown"))},
         {QStringLiteral("os"), m_env.bundle.osVersion},
         {QStringLiteral("keep_clipboard"), boolText(pasteDiagnosticsKeepClipboard())}});
}

void DiagnosticsLog::pasteDiagnosticsEnvironment(const QString &stage, const QUuid &session,
                                                 const std::optional<RunningApplication> &target) {
    if (!isEnabled())
        return;
    // The fields are gathered on the caller's thread, while the focus probe below runs later on
    // the queue.
    const DiagnosticFields fields = environmentFields(stage, target);
    logPasteDiagnostic(QStringLiteral("environment"), session, fields);
    // The probe runs only when accessibility trust reported "true" and a target exists. Because it
    // is queued after the environment record, its records follow that record in the file.
    if (fields.value(QStringLiteral("ax_trusted")) == u"true" && target) {
        // This uptime becomes `requested_uptime` in the probe's records, beside the uptime at
        // which each probe record is written.
        const double uptime = m_env.clock.now();
        m_queue->async([this, stage, pid = target->processId, session, uptime] {
            probePasteFocus(stage, pid, session, uptime);
        });
    }
}

// A missing target or bundle identifier gives pid 0 and "unknown". `target_frontmost` is true only
// when both the target and the front app exist and their pids match.
DiagnosticFields DiagnosticsLog::environmentFields(const QString &stage,
                                                   const std::optional<RunningApplication> &target) {
    const std::optional<RunningApplication> front = m_env.workspace.frontmostApplication();
    const auto bundleOf = [](const std::optional<RunningApplication> &app) {
        return app && app->bundleIdentifier ? *app->bundleIdentifier : QStringLiteral("unknown");
    };
    return {
        {QStringLiteral("stage"), stage},
        {QStringLiteral("target_pid"), QString::number(target ? target->processId : 0)},
        {QStringLiteral("target_bundle"), bundleOf(target)},
        {QStringLiteral("front_pid"), QString::number(front ? front->processId : 0)},
        {QStringLiteral("front_bundle"), bundleOf(front)},
        {QStringLiteral("quillora_active"), boolText(m_env.ownWindows.isApplicationActive())},
        {QStringLiteral("quillora_key_window"), QString::number(m_env.ownWindows.keyWindowNumber())},
        {QStringLiteral("quillora_visible_key_window"), boolText(m_env.ownWindows.hasVisibleKeyWindow())},
        {QStringLiteral("target_frontmost"),
         boolText(target && front && target->processId == front->processId)},
        {QStringLiteral("ax_trusted"), boolText(m_env.trust.isTrusted(false))},
        {QStringLiteral("post_event_access"), boolText(m_env.inputState.canPostEvents())},
        {QStringLiteral("secure_event_input"), boolText(m_env.inputState.isSecureEventInputEnabled())},
        {QStringLiteral("physical_modifiers"), QString::number(m_env.inputState.physicalModifierFlags())},
        {QStringLiteral("session_modifiers"), QString::number(m_env.inputState.sessionModifierFlags())},
    };
}

// Runs on the serial queue, so it calls `writeRecord` directly instead of enqueuing.
// `m_sessionStartFocus` is touched only here.
void DiagnosticsLog::probePasteFocus(const QString &stage, qint64 pid, const QUuid &session,
                                     double requestedUptime) {
    Accessibility &ax = m_env.accessibility;
    const QString requested = DecimalText::fromDouble(requestedUptime);

    const AccessibilityElementRef systemWide = ax.systemWideElement();
    ax.setMessagingTimeout(systemWide, probeMessagingTimeout);
    const AccessibilityValue focusedApp = ax.attribute(systemWide, QStringLiteral("AXFocusedApplication"));
    DiagnosticFields system{{QStringLiteral("stage"), stage},
                            {QStringLiteral("error"), QString::number(focusedApp.error)},
                            {QStringLiteral("requested_uptime"), requested}};
    // The pid fields are added only when a focused-application element came back. Otherwise the
    // record carries just the error code.
    if (focusedApp.error == AccessibilityError::success && focusedApp.element) {
        ax.setMessagingTimeout(focusedApp.element, probeMessagingTimeout);
        qint64 focusedPid = 0;
        const int pidError = ax.processId(focusedApp.element, focusedPid);
        const bool succeeded = pidError == AccessibilityError::success;
        system.insert(QStringLiteral("pid_error"), QString::number(pidError));
        system.insert(QStringLiteral("focused_pid"), QString::number(succeeded ? focusedPid : 0));
        system.insert(QStringLiteral("target_focused"), boolText(succeeded && focusedPid == pid));
    }
    writeRecord(Record{QStringLiteral("system_focus_observed"), session, system, m_env.clock.wallNow(),
                       m_env.clock.now()});

    const AccessibilityElementRef application = ax.applicationElement(pid);
    ax.setMessagingTimeout(application, probeMessagingTimeout);
    const AccessibilityValue focused = ax.attribute(application, QStringLiteral("AXFocusedUIElement"));
    DiagnosticFields focus{{QStringLiteral("stage"), stage},
                           {QStringLiteral("target_pid"), QString::number(pid)},
                           {QStringLiteral("focus_error"), QString::number(focused.error)},
                           {QStringLiteral("requested_uptime"), requested}};
    if (focused.error == AccessibilityError::success && focused.element) {
        ax.setMessagingTimeout(focused.element, probeMessagingTimeout);
        for (const QString &name :
             {QStringLiteral("AXRole"), QStringLiteral("AXSubrole"), QStringLiteral("AXEnabled")})
            focus.insert(name, attributeText(ax.attribute(focused.element, name)));
        // A later stage of a session whose start focus is stored gets `same_as_session_start`. A
        // "session_start" stage stores its element only when no entry exists for that session yet.
        const auto stored = m_sessionStartFocus.constFind(session);
        if (stored != m_sessionStartFocus.constEnd()) {
            focus.insert(QStringLiteral("same_as_session_start"),
                         boolText((*stored)->isEqual(*focused.element)));
        } else if (stage == u"session_start") {
            if (m_sessionStartFocus.size() >= sessionStartFocusLimit)
                m_sessionStartFocus.clear();
            m_sessionStartFocus.insert(session, focused.element);
        }
    }
    // The entry is removed at this stage even if reading the focus failed. Sessions that never
    // reach this stage are cleared only by the cap.
    if (stage == u"after_restore_window")
        m_sessionStartFocus.remove(session);
    writeRecord(
        Record{QStringLiteral("focus_observed"), session, focus, m_env.clock.wallNow(), m_env.clock.now()});
}

// The line is built first; then the folder is ensured, the file rotated if needed, created if
// missing, and the line appended. Any failed step drops this record.
void DiagnosticsLog::writeRecord(const Record &record) const {
    QJsonObject metadata;
    for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it)
        metadata.insert(it.key(), it.value());
    // QJsonObject keeps its keys sorted, which gives the sorted-key form at every level.
    const QJsonObject object{
        {QStringLiteral("event"), record.event},
        {QStringLiteral("metadata"), metadata},
        {QStringLiteral("process_id"), m_env.bundle.processId},
        {QStringLiteral("session"), sessionText(record.session)},
        {QStringLiteral("timestamp"), record.time.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("uptime"), record.uptime},
    };
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';

    if (!makePrivateFolder(m_env.folder))
        return reportWriteFailure();

    const QString live = filePath();
    const QFileInfo info(live);
    // A missing live file never rotates. A record that would push the file past `maximumFileSize`
    // starts a fresh file, and the old one becomes the previous file.
    if (info.exists() && info.size() + line.size() > maximumFileSize) {
        if (QFileInfo::exists(previousFilePath()) && !QFile::remove(previousFilePath()))
            return reportWriteFailure();
        if (!QFile::rename(live, previousFilePath()))
            return reportWriteFailure();
    }

    // `O_CREAT` without `O_TRUNC` creates a missing file with mode 0600 and leaves existing
    // contents alone.
    const int created = ::open(live.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (created < 0)
        return;
    ::close(created);

    if (!appendLine(live, line))
        reportWriteFailure();
}

// Blocks until every queued write and probe has finished.
void DiagnosticsLog::waitUntilIdle() {
    m_queue->waitUntilIdle();
}
