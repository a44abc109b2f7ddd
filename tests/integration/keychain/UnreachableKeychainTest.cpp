// SPDX-License-Identifier: MIT
// A process whose session bus cannot be reached: the keychain fails quietly and says so once.
#include "TestEnvironment.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Every message logged while captureMessage is installed, each as "<type number> <category>
// <text>", so type and category can be checked with one prefix match.
QStringList keychainMessages;

// Only appends to keychainMessages, so nothing is printed while this handler is active.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    keychainMessages.append(
        QStringLiteral("%1 %2 %3").arg(int(type)).arg(QString::fromUtf8(context.category), message));
}

} // namespace

TEST(UnreachableKeychain, IsUnavailableRefusesSavesAndWarnsOnceWithoutTheValue) {
    // Set before anything in this process has opened the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + TestEnvironment::home() + QStringLiteral("/no-bus")).toUtf8());
    // The earlier handler is kept and restored before the assertions, so gtest's own failure
    // output is not swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    SecretServiceKeychain keychain;
    const QString service = QStringLiteral("app.quillora.mac.billing");
    const QString secret = QStringLiteral("secret-value-7f3a");
    // Five calls in all meet the unreachable bus, and the count check below requires that together
    // they log exactly one warning.
    EXPECT_TRUE(keychain.lookup(service, QStringLiteral("sessionToken")).isUnavailable());
    EXPECT_FALSE(keychain.add(service, QStringLiteral("sessionToken"), secret));
    EXPECT_FALSE(keychain.remove(service, QStringLiteral("sessionToken")));
    EXPECT_TRUE(keychain.lookup(service, QStringLiteral("sessionToken")).isUnavailable());
    // With no bus, unlock answers false instead of failing loudly.
    EXPECT_FALSE(keychain.unlock());

    qInstallMessageHandler(previous);
    // On a wrong count, every captured line is printed, one per line.
    ASSERT_EQ(keychainMessages.size(), 1) << keychainMessages.join(u'\n').toStdString();
    EXPECT_TRUE(
        keychainMessages[0].startsWith(QStringLiteral("%1 app.quillora.keychain ").arg(int(QtWarningMsg))))
        << keychainMessages[0].toStdString();
    // The secret handed to add must not leak into the warning text.
    EXPECT_FALSE(keychainMessages[0].contains(secret));
}
