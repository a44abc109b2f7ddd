// SPDX-License-Identifier: MIT
#include "diagnostics/DiagnosticsLog.h"
#include "FakeAccessibility.h"
#include "FakeAccessibilityTrust.h"
#include "FakeDefaultsStore.h"
#include "FakeInputState.h"
#include "FakeOwnWindows.h"
#include "FakeWorkspace.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QStringList s_warnings;
const QString enabledKey = QStringLiteral("macPasteDiagnosticsEnabled");

void collectWarnings(QtMsgType, const QMessageLogContext &, const QString &message) {
    s_warnings.append(message);
}

// A file-size limit on the process, with SIGXFSZ ignored: a write past it stops short or fails with EFBIG,
// as a write onto a full disk does with ENOSPC.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        const rlimit limited{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

class DiagnosticsLogTest : public ::testing::Test {
protected:
    DiagnosticsLogTest() {
        standard.setBool(enabledKey, true);
        s_warnings.clear();
    }

    DiagnosticsLog::Environment environment(QString folder) {
        BundleInfo bundle{QStringLiteral("1.2"), std::nullopt, QStringLiteral("app.quillora.mac"), 4242,
                          QStringLiteral("Debian GNU/Linux 12")};
        return {standard,      clock, bundle,     workspace,        ownWindows,
                accessibility, trust, inputState, std::move(folder)};
    }

    QList<QJsonObject> records() {
        log.waitUntilIdle();
        QFile file(log.filePath());
        QList<QJsonObject> result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        return result;
    }

    QJsonObject lastMetadata(const QString &event) {
        const QList<QJsonObject> all = records();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if ((*it)[QStringLiteral("event")].toString() == event)
                return (*it)[QStringLiteral("metadata")].toObject();
        return {};
    }

    FakeDefaultsStore standard;
    VirtualClock clock;
    FakeWorkspace workspace;
    FakeOwnWindows ownWindows;
    FakeAccessibility accessibility;
    FakeAccessibilityTrust trust;
    FakeInputState inputState;
    const QString folder = TestEnvironment::home() + QStringLiteral("/.local/state/quillora/logs");
    DiagnosticsLog log{environment(folder)};
    const QUuid session = QUuid::createUuid();
    const RunningApplication editor{77, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
};

} // namespace

TEST_F(DiagnosticsLogTest, SwitchOffWritesNothingAndCreatesNoFolder) {
    standard.setBool(enabledKey, false);
    log.logPasteDiagnostic(QStringLiteral("paste_requested"), session, {});
    log.logDiagnosticsStarted();
    log.pasteDiagnosticsEnvironment(QStringLiteral("session_start"), session, editor);
    log.waitUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(TestEnvironment::home() + QStringLiteral("/.local/state/quillora")));
}

TEST_F(DiagnosticsLogTest, RecordIsCompactSortedAndPrivate) {
    log.logPasteDiagnostic(
        QStringLiteral("paste_requested"), session,
        {{QStringLiteral("zeta"), QStringLiteral("1")}, {QStringLiteral("alpha"), QStringLiteral("\"q\"")}});
    log.logPasteDiagnostic(QStringLiteral("user_reported_paste_failure"));
    log.waitUntilIdle();

    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        "{\"event\":\"paste_requested\",\"metadata\":{\"alpha\":\"\\\"q\\\"\",\"zeta\":\"1\"},\"process_id\":"
        "4242,"
        "\"session\":\"" +
        session.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
        "\",\"timestamp\":\"2026-07-15T12:00:00Z\",\"uptime\":1000}\n"
        "{\"event\":\"user_reported_paste_failure\",\"metadata\":{},\"process_id\":4242,\"session\":\"none\","
        "\"timestamp\":\"2026-07-15T12:00:00Z\",\"uptime\":1000}\n";
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                            QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(QFileInfo(TestEnvironment::home() + QStringLiteral("/.local/state/quillora")).permissions() &
                  0x0077,
              0);
    EXPECT_EQ(QFileInfo(log.filePath()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
}

TEST_F(DiagnosticsLogTest, RotatesOnlyPastTheLimit) {
    // Measure the length of one line, then fill the live file up to the boundary.
    log.logPasteDiagnostic(QStringLiteral("probe"));
    log.waitUntilIdle();
    const qint64 lineLength = QFileInfo(log.filePath()).size();

    const auto fillTo = [&](qint64 size) {
        QFile file(log.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, 'x'));
    };
    fillTo(DiagnosticsLog::maximumFileSize - lineLength);
    log.logPasteDiagnostic(QStringLiteral("probe"));
    log.waitUntilIdle();
    EXPECT_EQ(QFileInfo(log.filePath()).size(), DiagnosticsLog::maximumFileSize);
    EXPECT_FALSE(QFileInfo::exists(log.previousFilePath()));

    QFile previous(log.previousFilePath());
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("older generation\n");
    previous.close();
    fillTo(DiagnosticsLog::maximumFileSize - lineLength + 1);
    log.logPasteDiagnostic(QStringLiteral("probe"));
    log.waitUntilIdle();
    EXPECT_EQ(QFileInfo(log.previousFilePath()).size(), DiagnosticsLog::maximumFileSize - lineLength + 1);
    EXPECT_EQ(QFileInfo(log.filePath()).size(), lineLength);
}

TEST_F(DiagnosticsLogTest, DiagnosticsStartedAndKeepClipboard) {
    log.logDiagnosticsStarted();
    const QJsonObject fields = lastMetadata(QStringLiteral("diagnostics_started"));
    EXPECT_EQ(fields[QStringLiteral("version")].toString(), u"1.2");
    EXPECT_EQ(fields[QStringLiteral("build")].toString(), u"unknown");
    EXPECT_EQ(fields[QStringLiteral("os")].toString(), u"Debian GNU/Linux 12");
    EXPECT_EQ(fields[QStringLiteral("keep_clipboard")].toString(), u"false");

    standard.setBool(QStringLiteral("macPasteDiagnosticsKeepClipboard"), true);
    EXPECT_TRUE(log.pasteDiagnosticsKeepClipboard());
    standard.setBool(enabledKey, false);
    EXPECT_FALSE(log.pasteDiagnosticsKeepClipboard());
}

TEST_F(DiagnosticsLogTest, EnvironmentWithoutTargetOrTrustQueuesNoProbe) {
    workspace.frontmost = editor;
    ownWindows.active = true;
    ownWindows.keyWindow = 9;
    inputState.physical = 0x100000;
    log.pasteDiagnosticsEnvironment(QStringLiteral("paste_requested"), session, std::nullopt);
    trust.trusted = false;
    log.pasteDiagnosticsEnvironment(QStringLiteral("before_key_post"), session, editor);

    const QList<QJsonObject> all = records();
    ASSERT_EQ(all.size(), 2);
    const QJsonObject first = all[0][QStringLiteral("metadata")].toObject();
    EXPECT_EQ(first[QStringLiteral("target_pid")].toString(), u"0");
    EXPECT_EQ(first[QStringLiteral("target_bundle")].toString(), u"unknown");
    EXPECT_EQ(first[QStringLiteral("target_frontmost")].toString(), u"false");
    EXPECT_EQ(first[QStringLiteral("front_bundle")].toString(), u"org.example.Editor");
    EXPECT_EQ(first[QStringLiteral("quillora_key_window")].toString(), u"9");
    EXPECT_EQ(first[QStringLiteral("quillora_visible_key_window")].toString(), u"false");
    EXPECT_EQ(first[QStringLiteral("physical_modifiers")].toString(), u"1048576");
    const QJsonObject second = all[1][QStringLiteral("metadata")].toObject();
    EXPECT_EQ(second[QStringLiteral("target_frontmost")].toString(), u"true");
    EXPECT_EQ(second[QStringLiteral("ax_trusted")].toString(), u"false");
}

TEST_F(DiagnosticsLogTest, FocusProbeRemembersSessionStartUntilRestoreWindow) {
    auto app = accessibility.element(QStringLiteral("editor"), editor.processId);
    auto field = accessibility.element(QStringLiteral("field"), editor.processId);
    field->attributes[QStringLiteral("AXRole")] = {0, QStringLiteral("AXTextArea"), {}, {}};
    field->attributes[QStringLiteral("AXSubrole")] = {AccessibilityError::attributeUnsupported, {}, {}, {}};
    field->attributes[QStringLiteral("AXEnabled")] = {0, true, {}, {}};
    app->attributes[QStringLiteral("AXFocusedUIElement")] = {0, {}, field, {}};
    accessibility.setApplication(editor.processId, app);
    accessibility.systemWide->attributes[QStringLiteral("AXFocusedApplication")] = {0, {}, app, {}};

    log.pasteDiagnosticsEnvironment(QStringLiteral("session_start"), session, editor);
    QJsonObject focus = lastMetadata(QStringLiteral("focus_observed"));
    EXPECT_EQ(focus[QStringLiteral("AXRole")].toString(), u"AXTextArea");
    EXPECT_EQ(focus[QStringLiteral("AXSubrole")].toString(), u"error:-25205");
    EXPECT_EQ(focus[QStringLiteral("AXEnabled")].toString(), u"true");
    EXPECT_FALSE(focus.contains(QStringLiteral("same_as_session_start")));
    EXPECT_EQ(focus[QStringLiteral("requested_uptime")].toString(), u"1000");
    const QJsonObject system = lastMetadata(QStringLiteral("system_focus_observed"));
    EXPECT_EQ(system[QStringLiteral("target_focused")].toString(), u"true");
    EXPECT_EQ(system[QStringLiteral("focused_pid")].toString(), u"77");
    EXPECT_DOUBLE_EQ(app->messagingTimeout, 0.04);

    log.pasteDiagnosticsEnvironment(QStringLiteral("after_restore_window"), session, editor);
    EXPECT_EQ(
        lastMetadata(QStringLiteral("focus_observed"))[QStringLiteral("same_as_session_start")].toString(),
        u"true");
    log.pasteDiagnosticsEnvironment(QStringLiteral("after_restore_window"), session, editor);
    EXPECT_FALSE(
        lastMetadata(QStringLiteral("focus_observed")).contains(QStringLiteral("same_as_session_start")));
}

TEST_F(DiagnosticsLogTest, ThirtyThirdSessionStartEmptiesTheFocusMap) {
    auto app = accessibility.element(QStringLiteral("editor"), editor.processId);
    app->attributes[QStringLiteral("AXFocusedUIElement")] = {
        0, {}, accessibility.element(QStringLiteral("field")), {}};
    accessibility.setApplication(editor.processId, app);

    QList<QUuid> sessions;
    for (int i = 0; i < 33; ++i) {
        sessions.append(QUuid::createUuid());
        if (i == 32) {
            log.pasteDiagnosticsEnvironment(QStringLiteral("after_key_post"), sessions[0], editor);
            EXPECT_TRUE(lastMetadata(QStringLiteral("focus_observed"))
                            .contains(QStringLiteral("same_as_session_start")));
        }
        log.pasteDiagnosticsEnvironment(QStringLiteral("session_start"), sessions[i], editor);
    }
    log.pasteDiagnosticsEnvironment(QStringLiteral("after_key_post"), sessions[1], editor);
    EXPECT_FALSE(
        lastMetadata(QStringLiteral("focus_observed")).contains(QStringLiteral("same_as_session_start")));
    log.pasteDiagnosticsEnvironment(QStringLiteral("after_key_post"), sessions[32], editor);
    EXPECT_TRUE(
        lastMetadata(QStringLiteral("focus_observed")).contains(QStringLiteral("same_as_session_start")));
}

TEST_F(DiagnosticsLogTest, BlockedFolderGivesOneConsoleMessagePerRecord) {
    QFile blocker(TestEnvironment::home() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DiagnosticsLog blocked(environment(blocker.fileName() + QStringLiteral("/logs")));
    ASSERT_TRUE(blocked.isEnabled());
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    blocked.logPasteDiagnostic(QStringLiteral("one"));
    blocked.logPasteDiagnostic(QStringLiteral("two"));
    blocked.waitUntilIdle();
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_warnings, QStringList(2, QStringLiteral("Quillora: could not write paste diagnostics")));
}

TEST_F(DiagnosticsLogTest, AWriteThatStopsShortLeavesTheFileAsItWas) {
    log.logPasteDiagnostic(QStringLiteral("diagnostics_started"));
    log.waitUntilIdle();
    const qint64 before = QFileInfo(log.filePath()).size();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // Room for part of the next record only.
        const FileSizeLimit limit(rlim_t(before + before / 2));
        log.logPasteDiagnostic(QStringLiteral("session_started"), session,
                               {{QStringLiteral("source"), QStringLiteral("hotkey")}});
        log.waitUntilIdle();
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_warnings, QStringList(QStringLiteral("Quillora: could not write paste diagnostics")));
    EXPECT_EQ(QFileInfo(log.filePath()).size(), before);

    log.logPasteDiagnostic(QStringLiteral("paste_requested"), session);
    log.waitUntilIdle();
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList events;
    int invalid = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            events.append(document.object()[QStringLiteral("event")].toString());
        else if (!line.isEmpty())
            ++invalid;
    }
    EXPECT_EQ(invalid, 0) << "valid lines: " << events.size();
    EXPECT_EQ(events.join(u' ').toStdString(), "diagnostics_started paste_requested");
}

TEST_F(DiagnosticsLogTest, SwitchFollowsTheDefaultsAndIsNeverWrittenByTheLog) {
    standard.removeObject(enabledKey);
    EXPECT_FALSE(log.isEnabled());
    standard.setString(enabledKey, QStringLiteral("YES"));
    EXPECT_TRUE(log.isEnabled());
    DiagnosticsLog second(environment(folder));
    second.logDiagnosticsStarted();
    standard.setBool(enabledKey, false);
    EXPECT_FALSE(log.isEnabled());
    EXPECT_FALSE(second.isEnabled());
    EXPECT_EQ(standard.values().value(enabledKey), QVariant(false));
}

TEST_F(DiagnosticsLogTest, DestroyingTheLogFinishesQueuedProbesFirst) {
    auto app = accessibility.element(QStringLiteral("editor"), editor.processId);
    auto field = accessibility.element(QStringLiteral("field"), editor.processId);
    app->attributes[QStringLiteral("AXFocusedUIElement")] = {0, {}, field, {}};
    accessibility.setApplication(editor.processId, app);
    const long references = field.use_count();
    {
        DiagnosticsLog shortLived(environment(folder));
        for (int i = 0; i < 8; ++i)
            shortLived.pasteDiagnosticsEnvironment(QStringLiteral("session_start"), QUuid::createUuid(),
                                                   editor);
    }
    // Every probe ran and stored its element in a map that was then released with the log.
    EXPECT_EQ(field.use_count(), references);
    int observed = 0;
    for (const QJsonObject &record : records())
        observed += record[QStringLiteral("event")].toString() == u"focus_observed";
    EXPECT_EQ(observed, 8);
}
