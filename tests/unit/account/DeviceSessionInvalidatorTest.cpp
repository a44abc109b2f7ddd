// SPDX-License-Identifier: MIT
#include "account/DeviceSessionInvalidator.h"
#include "FakeKeychain.h"
#include "Wait.h"
#include "account/KeychainStore.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class DeviceSessionInvalidatorTest : public ::testing::Test {
protected:
    FakeKeychain keychain;
    KeychainStore store{keychain};
    DeviceSessionInvalidator invalidator{store};
    // The spy counts deviceSessionInvalidated and is cleared before each case.
    QSignalSpy spy{&invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated};
};

} // namespace

TEST_F(DeviceSessionInvalidatorTest, OnlyTheStoredTokenEndsTheSession) {
    struct Case {
        std::optional<QString> stored;
        QString rejected;
        std::optional<QString> remaining;
        int notifications;
    };
    const QString current = QStringLiteral("token-2");
    // Only an exact, case-sensitive match with the stored token deletes it and notifies once. A
    // different token, the same token in other case, an empty token, or no stored token at all
    // change nothing.
    const Case cases[] = {
        {current, QStringLiteral("token-1"), current, 0},
        {current, QStringLiteral("TOKEN-2"), current, 0},
        {current, QString(), current, 0},
        {std::nullopt, current, std::nullopt, 0},
        {current, current, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        // Deleted and stored again per case, so an earlier case's delete cannot carry over.
        store.keychainDelete(KeychainStore::sessionTokenAccount);
        if (c.stored)
            store.keychainSave(KeychainStore::sessionTokenAccount, *c.stored);
        spy.clear();
        invalidator.invalidateDeviceSession(c.rejected);
        EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), c.remaining)
            << c.rejected.toStdString();
        EXPECT_EQ(spy.count(), c.notifications) << c.rejected.toStdString();
    }
}

TEST_F(DeviceSessionInvalidatorTest, CallFromAnotherThreadNotifiesOnTheMainThread) {
    store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("token"));
    QThread *receivedOn = nullptr;
    // The lambda records which thread the signal reaches it on.
    QObject::connect(&invalidator, &DeviceSessionInvalidator::deviceSessionInvalidated,
                     [&receivedOn] { receivedOn = QThread::currentThread(); });

    std::unique_ptr<QThread> worker(
        QThread::create([this] { invalidator.invalidateDeviceSession(QStringLiteral("token")); }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    // The keychain delete has already happened on the worker thread before the notification is
    // seen.
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), std::nullopt);

    // The notification arrives later, through the main event loop that waitUntil keeps running.
    ASSERT_TRUE(waitUntil([this] { return spy.count() > 0; }));
    EXPECT_EQ(receivedOn, QThread::currentThread());
    EXPECT_EQ(spy.count(), 1);
}
