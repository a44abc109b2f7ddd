// SPDX-License-Identifier: MIT
// Usage reporting against the real product server of the test session, with the outbox in the real
// settings file.
#include "TestServerAccounts.h"
#include "UsageRig.h"
#include "platform/linux/QSettingsDefaults.h"
#include "usage/UsageOutbox.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A loopback address where nothing listens.
QUrl closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}

// Accounts are disabled by a database update; the server reads the flag at every request.
void disableAccount(const QString &accountID) {
    sqlite3 *db = nullptr;
    const QByteArray path = (TestServerAccounts::dataDir() + QStringLiteral("/quillora.db")).toUtf8();
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "UPDATE accounts SET disabled = 1 WHERE id = ?1", -1, &statement, nullptr),
        SQLITE_OK);
    const QByteArray id = accountID.toUtf8();
    sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

class UsageServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestServerAccounts::serverURL().isEmpty())
            << "QUILLORA_TEST_SERVER_URL is not set: run the tests through scripts/test";
        startService();
    }

    // A new service object over the settings file, as after a restart of the application.
    void startService() {
        service.reset();
        rig.reset();
        suite = QSettingsDefaults::suite(SharedConfig::suiteName);
        rig = std::make_unique<UsageRig>(*suite);
        // The server files activities by the month of their time: both sides use the real date.
        rig->clock.setWallTime(QDateTime::currentDateTimeUtc());
        setServer(TestServerAccounts::serverURL());
        service = rig->makeService();
    }

    void setServer(const QUrl &url) { suite->setString(u"quilloraBackendBaseURL"_qs, url.toString()); }

    QString signInNewAccount(const char *prefix) {
        const QString token = TestServerAccounts::signIn(rig->network, QString::fromUtf8(prefix));
        rig->signIn(token);
        return token;
    }

    qsizetype queued() { return UsageOutbox(*suite).load().size(); }

    std::unique_ptr<QSettingsDefaults> suite;
    std::unique_ptr<UsageRig> rig;
    std::unique_ptr<WordUsageService> service;
};

} // namespace

TEST_F(UsageServerTest, DeliveredSessionsCountOnceAndFailedOnesNever) {
    ASSERT_FALSE(signInNewAccount("usage").isEmpty());
    const QUuid first = QUuid::createUuid();
    ASSERT_TRUE(rig->record(*service, 5, first));
    EXPECT_EQ(rig->config.totalWords(), 5);
    EXPECT_EQ(rig->config.monthlyWords(), 5);

    ASSERT_TRUE(rig->record(*service, 4, QUuid::createUuid(), "failed"));
    ASSERT_TRUE(rig->record(*service, 0, QUuid::createUuid(), "cancelled", std::nullopt, std::nullopt));
    ASSERT_TRUE(rig->record(*service, 2, QUuid::createUuid(), "fallback"));
    EXPECT_EQ(rig->config.totalWords(), 7);

    // Sent again (a retry whose reply was lost): the server counts the activity once.
    ASSERT_TRUE(rig->record(*service, 5, first));
    EXPECT_EQ(rig->config.totalWords(), 7);
    EXPECT_EQ(rig->config.monthlyWords(), 7);
    EXPECT_EQ(queued(), 0);
}

TEST_F(UsageServerTest, EntrySurvivesAnUnreachableServerAndARestart) {
    const QString token = signInNewAccount("usage-offline");
    setServer(closedPort());
    ASSERT_TRUE(rig->record(*service, 3, QUuid::createUuid()));
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(rig->config.totalWords(), 0);

    startService();
    EXPECT_EQ(queued(), 1) << "the outbox is in " << suite->filePath().toStdString();
    rig->signIn(token);
    ASSERT_TRUE(rig->record(*service, 2, QUuid::createUuid()));
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(rig->config.totalWords(), 5);
}

TEST_F(UsageServerTest, EntriesStayWithTheirAccountAndARefusedAccountDropsThem) {
    const QString tokenA = signInNewAccount("usage-a");
    setServer(closedPort());
    ASSERT_TRUE(rig->record(*service, 4, QUuid::createUuid()));
    ASSERT_EQ(queued(), 1);

    // B's flush passes A's entry over.
    setServer(TestServerAccounts::serverURL());
    ASSERT_FALSE(signInNewAccount("usage-b").isEmpty());
    ASSERT_TRUE(rig->record(*service, 1, QUuid::createUuid()));
    EXPECT_EQ(rig->config.totalWords(), 1);
    EXPECT_EQ(queued(), 1);

    rig->signIn(tokenA);
    ASSERT_TRUE(rig->record(*service, 2, QUuid::createUuid()));
    EXPECT_EQ(rig->config.totalWords(), 6);
    EXPECT_EQ(queued(), 0);

    const std::optional<QString> accountA = WordUsageService::usageOwner(tokenA);
    ASSERT_TRUE(accountA);
    ASSERT_NO_FATAL_FAILURE(disableAccount(*accountA));
    ASSERT_TRUE(rig->record(*service, 3, QUuid::createUuid()));
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(rig->config.totalWords(), 6);
    EXPECT_TRUE(rig->store.keychainRead(KeychainStore::sessionTokenAccount).has_value());
}
