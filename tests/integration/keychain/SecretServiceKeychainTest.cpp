// SPDX-License-Identifier: MIT
// Runs against the Secret Service of the GNOME keyring daemon that the test session starts.
#include "platform/linux/SecretServiceKeychain.h"
#include "account/KeychainStore.h"

#include <libsecret/secret.h>

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The item format other programs see; written out here so that a change to it fails a test.
const SecretSchema itemSchema = {
    "app.quillora.mac.billing",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The label and the xdg:schema attribute of one item found in the keyring.
struct FoundItem {
    QString label;
    QString schemaName;
};

// Every item of the schema under `service` and `account`, read directly through libsecret.
std::vector<FoundItem> findItems(const QString &service, const QString &account) {
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    // SECRET_SEARCH_ALL returns every matching item rather than only the first, so a duplicate
    // left behind by add shows up as an extra item.
    GList *found =
        secret_password_search_sync(&itemSchema, SECRET_SEARCH_ALL, nullptr, nullptr, "service",
                                    serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    std::vector<FoundItem> items;
    for (GList *entry = found; entry; entry = entry->next) {
        auto *item = SECRET_RETRIEVABLE(entry->data);
        gchar *label = secret_retrievable_get_label(item);
        GHashTable *attributes = secret_retrievable_get_attributes(item);
        // libsecret records the schema name of an item in its xdg:schema attribute, which the
        // schema-name test compares.
        items.push_back({QString::fromUtf8(label), QString::fromUtf8(static_cast<const char *>(
                                                       g_hash_table_lookup(attributes, "xdg:schema")))});
        // The attribute table and the label belong to the caller and are released here; the list
        // and its objects are released after the loop.
        g_hash_table_unref(attributes);
        g_free(label);
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

// Writes the bytes through libsecret directly, bypassing SecretServiceKeychain, so the keychain
// can be made to read values it would not write itself.
void storeRawBytes(const QString &service, const QString &account, const QByteArray &bytes) {
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    const gboolean stored = secret_password_store_binary_sync(
        &itemSchema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, nullptr, "service",
        serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    secret_value_unref(value);
    ASSERT_TRUE(stored);
}

// Every lookup must reach the service; a found item yields its value, and anything else yields
// nullopt.
std::optional<QString> read(Keychain &keychain, const QString &service, const QString &account) {
    const Keychain::Lookup found = keychain.lookup(service, account);
    EXPECT_FALSE(found.isUnavailable());
    return found.isFound() ? std::optional(found.value) : std::nullopt;
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    // Removes both accounts under this test's service, whether or not the test created them.
    void TearDown() override {
        for (const QString &account : {first, second})
            keychain.remove(service, account);
    }

    SecretServiceKeychain keychain;
    // A service of its own keeps these items apart from any other test using the keyring.
    const QString service =
        QStringLiteral("app.quillora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString first = QStringLiteral("sessionToken");
    const QString second = QStringLiteral("pendingDeviceSessionLogouts");
};

} // namespace

TEST_F(SecretServiceKeychainTest, ValuesRoundTripAndAddReplaces) {
    // The cases cover non-ASCII text, an empty string, control and quote characters, an embedded
    // NUL and 4096 characters; each add over the previous value must leave exactly one item.
    const QString values[] = {
        QStringLiteral("eyJhbGciOiJIUzI1NiJ9.payload.signature"),
        QStringLiteral("Grüße 🙂 日本語"),
        QString(),
        QStringLiteral("line\nbreak\t\"quoted\" \\ back"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        QString(4096, u'x'),
    };
    for (const QString &value : values) {
        ASSERT_TRUE(keychain.add(service, first, value));
        EXPECT_EQ(read(keychain, service, first), value) << value.left(40).toStdString();
        EXPECT_EQ(findItems(service, first).size(), 1u);
    }
}

TEST_F(SecretServiceKeychainTest, AccountsAndServicesStayApart) {
    EXPECT_EQ(read(keychain, service, first), std::nullopt);
    // Removing an item that does not exist must be accepted; afterwards, values under two accounts
    // and under a changed service name must stay separate.
    keychain.remove(service, first);

    ASSERT_TRUE(keychain.add(service, first, QStringLiteral("one")));
    ASSERT_TRUE(keychain.add(service, second, QStringLiteral("two")));
    EXPECT_EQ(read(keychain, service, first), u"one");
    EXPECT_EQ(read(keychain, service, second), u"two");
    EXPECT_EQ(read(keychain, service + u'x', first), std::nullopt);

    keychain.remove(service, first);
    EXPECT_EQ(read(keychain, service, first), std::nullopt);
    EXPECT_EQ(read(keychain, service, second), u"two");
}

TEST_F(SecretServiceKeychainTest, ItemNamesTheApplicationAndAccountButNotTheValue) {
    const QString secret = QStringLiteral("secret-value-7f3a");
    ASSERT_TRUE(keychain.add(service, first, secret));
    const std::vector<FoundItem> items = findItems(service, first);
    ASSERT_EQ(items.size(), 1u);
    // The schema name is fixed by itemSchema; the label must name the application and the account
    // but must not contain the secret.
    EXPECT_EQ(items[0].schemaName, u"app.quillora.mac.billing");
    EXPECT_TRUE(items[0].label.contains(QStringLiteral("Quillora"))) << items[0].label.toStdString();
    EXPECT_TRUE(items[0].label.contains(first)) << items[0].label.toStdString();
    EXPECT_FALSE(items[0].label.contains(secret));
}

TEST_F(SecretServiceKeychainTest, ValueThatIsNotUtf8ReadsAsNone) {
    const QByteArray values[] = {
        QByteArray("\xff\xfe token", 8), QByteArray("token\xe2\x82", 7), // cut off inside a character
        QByteArray("\xc0\xaf", 2),                                       // overlong form of "/"
        QByteArray("\xed\xa0\x80", 3),                                   // a surrogate
    };
    // For each of these byte strings, the lookup must succeed yet find nothing.
    for (const QByteArray &bytes : values) {
        storeRawBytes(service, first, bytes);
        EXPECT_EQ(read(keychain, service, first), std::nullopt) << bytes.toHex().toStdString();
    }
}

// The store on the real keychain: a second save replaces the first within one item, the pending
// list round-trips with quotes and non-ASCII text, and saving an empty list deletes the item.
TEST(KeychainStoreOnSecretService, SessionTokenAndPendingLogoutsRoundTrip) {
    SecretServiceKeychain keychain;
    KeychainStore store(keychain);
    const QString token = KeychainStore::sessionTokenAccount;

    ASSERT_TRUE(store.keychainSave(token, QStringLiteral("first")));
    ASSERT_TRUE(store.keychainSave(token, QStringLiteral("second")));
    EXPECT_EQ(store.keychainRead(token), u"second");
    EXPECT_EQ(findItems(KeychainStore::service, token).size(), 1u);

    const QStringList pending{QStringLiteral("old-1"), QStringLiteral("ölt\"2")};
    store.savePendingLogouts(pending);
    EXPECT_EQ(store.loadPendingLogouts(), pending);
    store.savePendingLogouts({});
    EXPECT_TRUE(findItems(KeychainStore::service, KeychainStore::pendingLogoutsAccount).empty());

    store.keychainDelete(token);
    EXPECT_EQ(store.keychainRead(token), std::nullopt);
}
