// SPDX-License-Identifier: MIT
// One running copy per user, with real processes racing over a real lock file and local socket.
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Each test gets a temporary root holding a private run folder, used as XDG_RUNTIME_DIR, and a tmp
// folder, used as TMPDIR; every process started is killed when the fixture ends, so a failed test
// leaves no copy running.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        QDir(runtime.path()).mkpath(QStringLiteral("run"));
        // Owner-only permissions, so the program accepts this folder as private; the fallback
        // tests use folders that lack this.
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(runtime.path()).mkpath(QStringLiteral("tmp"));
    }

    ~SingleInstanceTest() override {
        for (const auto &process : processes) {
            process->kill();
            // Waiting after the kill lets QProcess reap each child before its object is destroyed.
            process->waitForFinished();
        }
    }

    QString runtimeFolder() const { return runtime.path() + QStringLiteral("/run"); }
    // The per-user folder named after the effective uid under the test TMPDIR, used when no usable
    // runtime folder is given.
    QString fallbackFolder() const {
        return runtime.path() + QStringLiteral("/tmp/quillora-") + QString::number(geteuid());
    }

    QProcess &start(const QString &runtimeDir, const QString &startupID = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test's own DESKTOP_STARTUP_ID is never inherited; only an id passed in is set.
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (!startupID.isEmpty())
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupID);
        environment.insert(QStringLiteral("TMPDIR"), runtime.path() + QStringLiteral("/tmp"));
        // An empty runtimeDir removes XDG_RUNTIME_DIR entirely, which leads the program to its
        // fallback folder.
        if (runtimeDir.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(SINGLE_INSTANCE_STAND_IN), {});
        processes.push_back(std::move(process));
        // The reference stays valid after later starts, because the vector holds unique_ptrs and
        // only the pointers move when it grows.
        return *processes.back();
    }
    QProcess &start() { return start(runtimeFolder()); }

    // Every line the process printed so far.
    QStringList lines(QProcess &process) {
        // Output is accumulated per process because readAllStandardOutput consumes what it
        // returns; lines() can therefore be called repeatedly inside waits.
        output[&process] += QString::fromUtf8(process.readAllStandardOutput());
        return output[&process].split(u'\n', Qt::SkipEmptyParts);
    }
    bool printed(QProcess &process, const QString &line, qsizetype times = 1) {
        // Whole lines are compared, so "reopen id" does not count as "reopen".
        return waitUntil([&] { return lines(process).count(line) >= times; }, 15.0);
    }
    bool endedWith(QProcess &process, int code) {
        // True only for a normal exit with the given code within 15 seconds; a crash or a timeout
        // both give false.
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, 15.0) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
    }
    QProcess &startPrimary() {
        QProcess &primary = start();
        EXPECT_TRUE(printed(primary, QStringLiteral("primary")));
        return primary;
    }

    QTemporaryDir runtime;
    std::vector<std::unique_ptr<QProcess>> processes;
    QHash<QProcess *, QString> output;
};

TEST_F(SingleInstanceTest, SimultaneousStartsLeaveOneCopyThatIsAskedToReopenByTheOthers) {
    // Four copies start together: exactly one may print primary, the other three must hand over
    // and exit 0, and each of them adds one reopen line to the primary.
    constexpr int starts = 4;
    for (int i = 0; i < starts; ++i)
        start();
    QProcess *primary = nullptr;
    for (const auto &process : processes) {
        ASSERT_TRUE(waitUntil([&] { return !lines(*process).isEmpty(); }, 15.0));
        if (lines(*process).first() == u"primary") {
            EXPECT_EQ(primary, nullptr) << "two copies took the lock";
            primary = process.get();
        } else {
            EXPECT_EQ(lines(*process).first(), u"handed-over");
            EXPECT_TRUE(endedWith(*process, 0));
        }
    }
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(printed(*primary, QStringLiteral("reopen"), starts - 1));
    EXPECT_EQ(primary->state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, TheLockOfACrashedCopyIsTakenOver) {
    QProcess &crashed = startPrimary();
    crashed.kill(); // SIGKILL: lock file and socket file stay behind
    ASSERT_TRUE(crashed.waitForFinished());
    // The folder must still hold the leftovers, so the next start really has to take over a stale
    // lock and socket.
    ASSERT_FALSE(QDir(runtimeFolder()).isEmpty());

    // The new copy must become primary despite them, and its socket must work, since a later start
    // then hands over to it.
    QProcess &next = startPrimary();
    QProcess &later = start();
    EXPECT_TRUE(printed(later, QStringLiteral("handed-over")));
    EXPECT_TRUE(printed(next, QStringLiteral("reopen")));
}

TEST_F(SingleInstanceTest, QuittingGivesUpLockAndSocket) {
    QProcess &first = startPrimary();
    // terminate sends SIGTERM, which the program answers by releasing and quitting; the run folder
    // must then be empty, and a new copy becomes primary.
    first.terminate();
    EXPECT_TRUE(endedWith(first, 0));
    EXPECT_TRUE(QDir(runtimeFolder()).isEmpty());
    startPrimary();
}

TEST_F(SingleInstanceTest, ForeignMessagesAreDroppedAndTheCopyStillAnswers) {
    QProcess &primary = startPrimary();
    // Each message breaks the line format in a different way: an unknown word, no line end, long
    // runs of data with and without newlines, a carriage return, a trailing space, extra words and
    // a tab.
    const QList<QByteArray> messages = {
        QByteArrayLiteral("quit\n"),
        QByteArrayLiteral("reopen"), // never finished
        QByteArray(100, 'x'),
        QByteArray(300, 'x'),
        QByteArray(200, '\n'),
        QByteArrayLiteral("reopen\r\n"),
        QByteArrayLiteral("reopen \n"),
        QByteArrayLiteral("reopen a b\n"),
        QByteArrayLiteral("reopen\tid\n"),
    };
    for (const QByteArray &message : messages) {
        QLocalSocket socket;
        // A fresh connection per message, so one bad message cannot affect how the next is read.
        socket.connectToServer(runtimeFolder() + QStringLiteral("/quillora.socket"));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(message);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // The copy hangs up without answering, at the latest when it gives up waiting for a line.
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10.0))
            << message.toStdString();
        EXPECT_TRUE(socket.readAll().isEmpty()) << message.toStdString();
    }
    QProcess &later = start();
    EXPECT_TRUE(printed(later, QStringLiteral("handed-over")));
    EXPECT_TRUE(printed(primary, QStringLiteral("reopen")));
    // Only the genuine later start produced a reopen line; none of the messages did.
    EXPECT_EQ(lines(primary).count(QStringLiteral("reopen")), 1);
}

// The desktop's start-up notification id of a later start reaches the running copy, whose window manager
// weighs the activation by its time; an id that cannot be one is left out, the start still handed over.
TEST_F(SingleInstanceTest, ALaterStartHandsOnItsStartupID) {
    QProcess &primary = startPrimary();
    const QString valid = u"xfce4-panel-42-host-quillora-0_TIME1234567"_qs;
    // A valid id is passed on; no id, an id with a space, and one of 201 characters give a bare
    // reopen; 200 characters are still passed on, so 200 is the longest length accepted.
    const struct {
        QString startupID;
        QString reopen;
    } cases[] = {
        {valid, u"reopen "_qs + valid},
        {QString(), u"reopen"_qs},
        {u"with space_TIME1"_qs, u"reopen"_qs},
        {QString(201, u'x'), u"reopen"_qs},
        {QString(200, u'y'), u"reopen "_qs + QString(200, u'y')},
    };
    qsizetype reopens = 0;
    for (const auto &c : cases) {
        QProcess &later = start(runtimeFolder(), c.startupID);
        EXPECT_TRUE(printed(later, QStringLiteral("handed-over"))) << c.startupID.toStdString();
        // After "primary", each case adds one line to the primary's output, so after n cases there
        // are n+1 lines; waiting for more than `reopens` lines waits for this case's line.
        ++reopens;
        ASSERT_TRUE(waitUntil([&] { return lines(primary).size() > reopens; }, 15.0))
            << c.startupID.toStdString();
        EXPECT_EQ(lines(primary).last(), c.reopen);
    }
}

TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderAPrivateFolderOfItsOwnIsUsed) {
    // Three unusable runtime folders: unset, one others can read and enter, and a relative path;
    // each must lead to the private fallback folder.
    QDir(runtime.path()).mkpath(QStringLiteral("open"));
    const QString open = runtime.path() + QStringLiteral("/open");
    QFile::setPermissions(open, QFile::permissions(open) | QFile::ReadOther | QFile::ExeOther);
    for (const QString &runtimeDir : {QString(), open, QStringLiteral("relative")}) {
        QProcess &process = start(runtimeDir);
        EXPECT_TRUE(printed(process, QStringLiteral("primary"))) << runtimeDir.toStdString();
        // 0x0077 covers the group and other bits of QFile::Permissions, so the fallback folder
        // must be open to its owner only.
        EXPECT_EQ(QFile::permissions(fallbackFolder()) & 0x0077, 0);
        EXPECT_TRUE(QFile::exists(fallbackFolder() + QStringLiteral("/quillora.lock")));
        // Each round's copy is ended so the next round can become primary in the same fallback
        // folder.
        process.terminate();
        EXPECT_TRUE(endedWith(process, 0));
    }
}

TEST_F(SingleInstanceTest, AFallbackFolderOthersCanEnterIsNotUsed) {
    // A fallback folder that others may enter must be refused: the program fails with exit code 1
    // and creates no lock file in it.
    QDir().mkpath(fallbackFolder());
    QFile::setPermissions(fallbackFolder(), QFile::permissions(fallbackFolder()) | QFile::ExeOther);
    QProcess &process = start(QString());
    EXPECT_TRUE(printed(process, QStringLiteral("failed")));
    EXPECT_TRUE(endedWith(process, 1));
    EXPECT_FALSE(QFile::exists(fallbackFolder() + QStringLiteral("/quillora.lock")));
}

} // namespace
