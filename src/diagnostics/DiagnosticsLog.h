// SPDX-License-Identifier: MIT
#pragma once

#include "platform/BundleInfo.h"
#include "platform/RunningApplication.h"

#include <QMap>
#include <QString>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>

class Accessibility;
class AccessibilityTrust;
class AccessibilityElement;
class Clock;
class DefaultsStore;
class InputState;
class OwnWindows;
class SerialQueue;
class Workspace;

using DiagnosticFields = QMap<QString, QString>;

// Paste diagnostics: one JSON object per line in the user's log folder, written on a serial worker
// while the switch "macPasteDiagnosticsEnabled" is on. Never reports an error to its caller.
class DiagnosticsLog final {
public:
    struct Environment {
        DefaultsStore &standardDefaults;
        const Clock &clock;
        BundleInfo bundle;
        Workspace &workspace;
        OwnWindows &ownWindows;
        Accessibility &accessibility;
        AccessibilityTrust &trust;
        InputState &inputState;
        QString folder; // the diagnostics folder, created on first write
    };

    explicit DiagnosticsLog(Environment environment);
    ~DiagnosticsLog();
    Q_DISABLE_COPY_MOVE(DiagnosticsLog)

    static QString defaultFolder();
    // How a field gives a flag.
    static QString boolText(bool value);

    // The switches in the standard defaults, written by the menu.

    // The master switch is mirrored in memory so that a call while it is off costs next to nothing; the
    // mirror follows every change of the standard defaults, also one made by another process. The menu
    // writes the switch, never the log.
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // Reads the switches again at once, for a writer that cannot wait for the store's change notice.
    void reloadSwitches();
    void logPasteDiagnostic(const QString &event, std::optional<QUuid> session = std::nullopt,
                            const DiagnosticFields &fields = {});
    void logDiagnosticsStarted();
    bool pasteDiagnosticsKeepClipboard() const;
    void pasteDiagnosticsEnvironment(const QString &stage, const QUuid &session,
                                     const std::optional<RunningApplication> &target);

    std::optional<QUuid> lastPasteSessionID() const { return m_lastPasteSessionID; }
    void setLastPasteSessionID(std::optional<QUuid> session) { m_lastPasteSessionID = session; }

    QString folder() const { return m_env.folder; }
    QString filePath() const;
    QString previousFilePath() const;

    // Blocks until every queued write and probe has finished; for tests and orderly shutdown.
    void waitUntilIdle();

    static constexpr qint64 maximumFileSize = 2'097'152;

private:
    struct Record;
    void enqueueRecord(Record record);
    void writeRecord(const Record &record) const;
    void probePasteFocus(const QString &stage, qint64 pid, const QUuid &session, double requestedUptime);
    DiagnosticFields environmentFields(const QString &stage, const std::optional<RunningApplication> &target);

    Environment m_env;
    std::atomic<bool> m_enabled;
    int m_switchHandler;
    std::unique_ptr<SerialQueue> m_queue;
    std::optional<QUuid> m_lastPasteSessionID;
    // Only touched on the worker.
    QMap<QUuid, std::shared_ptr<AccessibilityElement>> m_sessionStartFocus;
};
