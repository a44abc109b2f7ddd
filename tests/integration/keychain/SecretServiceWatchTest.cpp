// SPDX-License-Identifier: MIT
// The keychain's answers kept between changes, against the GNOME keyring daemon of the test session:
// changes made by other programs reach the kept answers through the Secret Service's signals.
#include "platform/linux/SecretServiceWatch.h"
#include "Wait.h"
#include "platform/CachedKeychain.h"
#include "platform/linux/SecretServiceKeychain.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

class SecretServiceWatchTest : public ::testing::Test {
protected:
    void TearDown() override { other.remove(service, account); }

    QString cachedValue() {
        const Keychain::Lookup found = cache.lookup(service, account);
        if (found.isFound())
            return found.value;
        return found.isAbsent() ? QStringLiteral("(absent)") : QStringLiteral("(unavailable)");
    }

    SecretServiceKeychain keychain;
    CachedKeychain cache{keychain};
    SecretServiceWatch watch{[this] { cache.forget(); }};
    // Another program's writes: a keychain of its own, around the cache.
    SecretServiceKeychain other;
    const QString service =
        QStringLiteral("app.quillora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = QStringLiteral("sessionToken");
};

} // namespace

TEST_F(SecretServiceWatchTest, OtherProgramsChangesReachTheKeptAnswer) {
    ASSERT_TRUE(watch.isWatching());
    struct Change {
        const char *name;
        std::function<bool()> make;
        QString expected;
    };
    const Change changes[] = {
        {"created", [&] { return other.add(service, account, QStringLiteral("first")); },
         QStringLiteral("first")},
        {"replaced", [&] { return other.add(service, account, QStringLiteral("second")); },
         QStringLiteral("second")},
        {"deleted", [&] { return other.remove(service, account); }, QStringLiteral("(absent)")},
    };
    EXPECT_EQ(cachedValue(), u"(absent)");
    for (const Change &change : changes) {
        ASSERT_TRUE(change.make()) << change.name;
        EXPECT_TRUE(waitUntil([&] { return cachedValue() == change.expected; }, 10))
            << change.name << ": still " << cachedValue().toStdString();
    }
}
