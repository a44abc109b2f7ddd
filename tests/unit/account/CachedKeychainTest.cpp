// SPDX-License-Identifier: MIT
#include "platform/CachedKeychain.h"
#include "FakeKeychain.h"

#include <gtest/gtest.h>

namespace {

const QString service = QStringLiteral("app.quillora.mac.billing");
const QString account = QStringLiteral("sessionToken");

// The store under the cache: counts the reads that reach it, and can run something in the middle of
// one (another process changing the item while the answer is on its way).
class CountingKeychain final : public Keychain {
public:
    // Every lookup is counted, including those the cache passes through while the store is locked.
    Lookup lookup(const QString &s, const QString &a) override {
        ++reads;
        Lookup answer = store.lookup(s, a);
        // std::exchange clears duringRead before calling it. The hook therefore runs on only the
        // first read after it is set, and a hook that reads again does not recurse.
        if (duringRead)
            std::exchange(duringRead, nullptr)();
        return answer;
    }
    bool add(const QString &s, const QString &a, const QString &v) override { return store.add(s, a, v); }
    bool remove(const QString &s, const QString &a) override { return store.remove(s, a); }
    bool unlock() override { return store.unlock(); }
    void cancelUnlock() override { store.cancelUnlock(); }

    FakeKeychain store;
    int reads = 0;
    std::function<void()> duringRead;
};

class CachedKeychainTest : public ::testing::Test {
protected:
    // Folds the three lookup outcomes into one string, so each expectation compares a single
    // value.
    QString value() {
        const Keychain::Lookup found = cache.lookup(service, account);
        if (found.isFound())
            return found.value;
        return found.isAbsent() ? QStringLiteral("(absent)") : QStringLiteral("(unavailable)");
    }

    CountingKeychain store;
    // The cache sits on the counting store. Tests write to store.store directly to play another
    // process that goes round the cache.
    CachedKeychain cache{store};
};

} // namespace

TEST_F(CachedKeychainTest, RepeatedReadsAskTheStoreOnceUntilItChanges) {
    store.store.add(service, account, QStringLiteral("one"));
    EXPECT_EQ(value(), u"one");
    EXPECT_EQ(value(), u"one");
    EXPECT_TRUE(cache.lookup(service, QStringLiteral("other")).isAbsent());
    EXPECT_TRUE(cache.lookup(service, QStringLiteral("other")).isAbsent());
    // Two reads, one for each key: an absent answer is cached just like a found value.
    EXPECT_EQ(store.reads, 2);

    store.store.add(service, account, QStringLiteral("two")); // another process
    // Still the stale "one": a change made past the cache is not seen until forget is called.
    EXPECT_EQ(value(), u"one");
    cache.forget();
    EXPECT_EQ(value(), u"two");
    EXPECT_EQ(store.reads, 3);
}

TEST_F(CachedKeychainTest, OwnWritesAreReadBackAtOnce) {
    struct Step {
        std::function<void()> write;
        QString expected;
    };
    const Step steps[] = {
        {[&] { EXPECT_TRUE(cache.add(service, account, QStringLiteral("saved"))); }, QStringLiteral("saved")},
        {[&] { EXPECT_TRUE(cache.add(service, account, QStringLiteral("replaced"))); },
         QStringLiteral("replaced")},
        {[&] { EXPECT_TRUE(cache.remove(service, account)); }, QStringLiteral("(absent)")},
    };
    EXPECT_EQ(value(), u"(absent)");
    for (const Step &step : steps) {
        // A write through the cache is visible on the very next read without forget, and the
        // repeated read checks that it stays cached.
        step.write();
        EXPECT_EQ(value(), step.expected);
        EXPECT_EQ(value(), step.expected);
    }
}

TEST_F(CachedKeychainTest, LockedOrUnreachableStoreIsAskedAgainEveryTime) {
    store.store.add(service, account, QStringLiteral("token"));
    store.store.setLocked(true);
    // An unavailable answer is not cached, so each lookup reaches the store and reads becomes 2.
    EXPECT_TRUE(cache.lookup(service, account).isUnavailable());
    EXPECT_TRUE(cache.lookup(service, account).isUnavailable());
    EXPECT_EQ(store.reads, 2);

    store.store.setLocked(false);
    EXPECT_EQ(value(), u"token");
}

TEST_F(CachedKeychainTest, AnswerOverTakenByAChangeIsNotKept) {
    store.store.add(service, account, QStringLiteral("old"));
    // forget during a read marks the answer on its way as outdated. The first call still returns
    // "old" but does not keep it, so the second read asks the store again and gets "new".
    store.duringRead = [&] {
        store.store.add(service, account, QStringLiteral("new"));
        cache.forget();
    };
    EXPECT_EQ(value(), u"old");
    EXPECT_EQ(value(), u"new");
}
