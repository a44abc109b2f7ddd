// SPDX-License-Identifier: MIT
#include "account/KeychainStore.h"
#include "FakeKeychain.h"

#include <gtest/gtest.h>

namespace {

class KeychainStoreTest : public ::testing::Test {
protected:
    bool holdsPendingItem() const {
        return keychain.contains(KeychainStore::service, KeychainStore::pendingLogoutsAccount);
    }

    FakeKeychain keychain;
    KeychainStore store{keychain};
};

} // namespace

TEST_F(KeychainStoreTest, RefusedSaveLeavesNoItem) {
    ASSERT_TRUE(store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("old")));
    // After a refused save even the old value is gone, so a failed save never leaves the earlier
    // token readable.
    keychain.setRefusesAdds(true);
    EXPECT_FALSE(store.keychainSave(KeychainStore::sessionTokenAccount, QStringLiteral("new")));
    EXPECT_EQ(store.keychainRead(KeychainStore::sessionTokenAccount), std::nullopt);
}

TEST_F(KeychainStoreTest, PendingLogoutsReadOnlyArraysOfStrings) {
    struct Case {
        QString stored;
        QStringList expected;
    };
    // Only a JSON array whose every element is a string loads, and whitespace around it is
    // accepted. Any other shape, or one non-string element, gives an empty list.
    const Case cases[] = {
        {QStringLiteral(R"(["a","b\"c","ü🙂"])"),
         {QStringLiteral("a"), QStringLiteral("b\"c"), QStringLiteral("ü🙂")}},
        {QStringLiteral(" [ \"t\" ] "), {QStringLiteral("t")}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"(["a",1])"), {}},
        {QStringLiteral(R"(["a",null])"), {}},
        {QStringLiteral(R"({"0":"a"})"), {}},
        {QStringLiteral(R"("a")"), {}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        // Writes the raw text straight into the keychain, past the store's encoding.
        keychain.add(KeychainStore::service, KeychainStore::pendingLogoutsAccount, c.stored);
        EXPECT_EQ(store.loadPendingLogouts(), c.expected) << c.stored.toStdString();
        // An unreadable list stays stored until the next save replaces it.
        EXPECT_EQ(keychain.read(KeychainStore::service, KeychainStore::pendingLogoutsAccount), c.stored);
    }
    keychain.remove(KeychainStore::service, KeychainStore::pendingLogoutsAccount);
    EXPECT_EQ(store.loadPendingLogouts(), QStringList{});
}

TEST_F(KeychainStoreTest, SavingPendingLogoutsRoundTripsAndEmptyRemovesTheItem) {
    // Quotes, slashes, non-ASCII characters and an empty string all survive the round trip.
    const QStringList tokens{QStringLiteral("tok\"en/1"), QStringLiteral("ü🙂"), QString()};
    store.savePendingLogouts(tokens);
    EXPECT_EQ(store.loadPendingLogouts(), tokens);

    // Saving an empty list deletes the item rather than storing an empty array.
    store.savePendingLogouts({});
    EXPECT_FALSE(holdsPendingItem());
    EXPECT_EQ(store.loadPendingLogouts(), QStringList{});

    // Unreadable text in the item does not block a save; the save replaces it.
    keychain.add(KeychainStore::service, KeychainStore::pendingLogoutsAccount, QStringLiteral("garbage"));
    store.savePendingLogouts({QStringLiteral("x")});
    EXPECT_EQ(store.loadPendingLogouts(), QStringList{QStringLiteral("x")});
}
