// SPDX-License-Identifier: MIT
// Screen context read from real GTK 3 and Qt windows over the accessibility bus of the test session
// (scripts/services/40-accessibility.sh).
#include "FakeAccessibilityTrust.h"
#include "Wait.h"
#include "platform/SystemClock.h"
#include "platform/linux/AtspiAccessibility.h"
#include "screen/ScreenContextCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

class ScreenContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto &target : targets) {
            target->kill();
            target->waitForFinished(5000);
        }
        capture.waitUntilIdle();
    }

    // Starts a target window and waits until its focused control can be read.
    qint32 launch(const QString &program, const QStringList &arguments = {}) {
        auto &target = targets.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        target->setProcessEnvironment(environment);
        target->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        target->start(program, arguments);
        EXPECT_TRUE(target->waitForStarted(5000));
        const auto pid = qint32(target->processId());
        const bool ready = waitUntil(
            [&] {
                const AccessibilityElementRef application = accessibility.applicationElement(pid);
                return accessibility.attribute(application, QStringLiteral("AXFocusedUIElement")).element !=
                       nullptr;
            },
            30);
        EXPECT_TRUE(ready) << program.toStdString() << " did not show a focused control";
        return pid;
    }

    std::optional<QString> read(qint32 pid) {
        std::optional<QString> result;
        int completions = 0;
        capture.capture(pid, false, [&](QString text) {
            result = text;
            ++completions;
        });
        EXPECT_TRUE(waitUntil([&] { return completions > 0; }, 10));
        capture.waitUntilIdle();
        QCoreApplication::processEvents(); // a second completion would be waiting here
        EXPECT_EQ(completions, 1);
        return result;
    }

    // On a loaded machine an application may answer an attribute after the 0.1-second messaging timeout,
    // which leaves that attribute out: a few captures until one has all of `expected`, none with the
    // password.
    QString readUntil(qint32 pid, const QStringList &expected) {
        QString text;
        for (int attempt = 0; attempt < 5; ++attempt) {
            text = read(pid).value_or(QString());
            EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
            const QStringList lines = text.split(u'\n');
            if (std::all_of(expected.cbegin(), expected.cend(),
                            [&](const QString &line) { return lines.contains(line); }))
                break;
        }
        return text;
    }

    static QString gtkWindow() { return QStringLiteral(CONTEXT_WINDOW_GTK); }
    static QString qtWindow() { return QStringLiteral(CONTEXT_WINDOW_QT); }

    QObject mainThread;
    SystemClock clock{&mainThread};
    AtspiAccessibility accessibility;
    FakeAccessibilityTrust trust;
    ScreenContextCapture capture{{accessibility, trust, clock}};
    std::vector<std::unique_ptr<QProcess>> targets;
};

TEST_F(ScreenContextTest, ReadsAGtkWindowButNeverItsPassword) {
    const QStringList expected{QStringLiteral("Application: Mail"),
                               QStringLiteral("Window: Inbox"),
                               QStringLiteral("Focused control role: text"),
                               QStringLiteral("Focused control placeholder: Write a reply"),
                               QStringLiteral("Selected text: Monday"),
                               QStringLiteral("Focused control text: see you Monday at noon"),
                               QStringLiteral("Inbox"),
                               QStringLiteral("Monday")};
    const QString text = readUntil(launch(gtkWindow()), expected);
    EXPECT_TRUE(text.startsWith(expected.join(u'\n') + u'\n')) << text.toStdString();
    const QStringList lines = text.split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Sam Smith: lunch on Monday?"))) << text.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Inbox")), 1);
    EXPECT_FALSE(text.contains(QChar(0x25CF)) || text.contains(QChar(0x2022)) ||
                 text.contains(QStringLiteral("*****")))
        << "no password bullets: " << text.toStdString();
}

TEST_F(ScreenContextTest, AShortTimeoutForProbingLeavesTheCaptureAlone) {
    // The diagnostics probe sets a short timeout on the system-wide element; finding the application
    // still has the time it needs, and the capture sets its own timeout on it.
    const qint32 pid = launch(gtkWindow());
    accessibility.setMessagingTimeout(accessibility.systemWideElement(), 0.001);
    const QString text = readUntil(pid, {QStringLiteral("Window: Inbox")});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Application: Mail\nWindow: Inbox\n"))) << text.toStdString();
}

TEST_F(ScreenContextTest, AFocusedPasswordFieldGivesNothing) {
    for (const QString &program : {gtkWindow(), qtWindow()}) {
        const std::optional<QString> text = read(launch(program, {QStringLiteral("--focus-password")}));
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, QString()) << program.toStdString();
    }
}

TEST_F(ScreenContextTest, ReadsAQtWindow) {
    // Qt gives a line edit's placeholder as its accessible description.
    const QStringList expected{QStringLiteral("Application: Notes"),
                               QStringLiteral("Window: Drafts"),
                               QStringLiteral("Focused control role: text"),
                               QStringLiteral("Focused control description: Subject"),
                               QStringLiteral("Selected text: look"),
                               QStringLiteral("Focused control text: the numbers look good"),
                               QStringLiteral("Quarterly report")};
    const QString text = readUntil(launch(qtWindow()), expected);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Application: Notes\nWindow: Drafts\n")))
        << text.toStdString();
    const QStringList lines = text.split(u'\n');
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in " << text.toStdString();
}

TEST_F(ScreenContextTest, ASelectionEndingAtTheLargestOffsetIsRead) {
    // The field's accessible reports a text as long as an int can count, its last six characters selected.
    const QString text = readUntil(launch(qtWindow(), {QStringLiteral("--far-selection")}),
                                   {QStringLiteral("Selected text: ending")});
    EXPECT_TRUE(text.split(u'\n').contains(QStringLiteral("Selected text: ending")))
        << text.left(500).toStdString();
}

TEST_F(ScreenContextTest, AWindowOfThousandsOfLabelsIsReadInOrderUntilALimitEndsIt) {
    // GTK takes longer than the messaging timeout to list 3,000 children at once; they are read one by
    // one until the reading time or the character budget ends the capture.
    const QString text = readUntil(launch(gtkWindow(), {QStringLiteral("--labels"), QStringLiteral("3000")}),
                                   {QStringLiteral("Label 0001"), QStringLiteral("Label 0002")});
    EXPECT_TRUE(text.contains(QStringLiteral("\nLabel 0001\nLabel 0002\n"))) << text.left(500).toStdString();
    EXPECT_LE(text.size(), ScreenContextCapture::maximumCharacters);
    EXPECT_FALSE(text.contains(QStringLiteral("Label 3000")));
}

TEST_F(ScreenContextTest, AHugeDocumentIsReadOnlyUpToTheBudget) {
    const QString text =
        readUntil(launch(gtkWindow(), {QStringLiteral("--document"), QStringLiteral("2000000")}), {});
    EXPECT_TRUE(text.contains(QStringLiteral("\nDocument start. More of the long document.")))
        << text.left(500).toStdString();
    // The document's line is cut to what is left of the 12,000 characters (then trimmed).
    EXPECT_GE(text.size(), ScreenContextCapture::maximumCharacters - 2);
    EXPECT_LE(text.size(), ScreenContextCapture::maximumCharacters);
}

TEST_F(ScreenContextTest, AnApplicationThatDoesNotAnswerGivesNothing) {
    const qint32 pid = launch(gtkWindow());
    ::kill(pid, SIGSTOP);
    const std::optional<QString> text = read(pid);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QString());
}

TEST_F(ScreenContextTest, AnApplicationThatQuitsDuringTheCaptureStillCompletesOnce) {
    const qint32 pid = launch(gtkWindow(), {QStringLiteral("--labels"), QStringLiteral("3000")});
    int completions = 0;
    capture.capture(pid, false, [&](QString) { ++completions; });
    targets.back()->kill();
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 10));
    capture.waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
}

} // namespace
