// SPDX-License-Identifier: MIT
#include "platform/linux/SecretServiceKeychain.h"

// The path-level calls (secret-paths.h) are part of libsecret's unstable API, stable in practice since 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <QLoggingCategory>
#include <QStringDecoder>
#include <memory>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "app.quillora.keychain")

const QString lockedReason = QStringLiteral("the default keyring is locked");

const SecretSchema *schema() {
    static const SecretSchema value = {
        "app.quillora.mac.billing",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;

struct ItemListFree {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};

// The error's text, freeing it; none when there was no error.
std::optional<QString> takeError(GError *error) {
    if (!error)
        return std::nullopt;
    QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

std::optional<QString> decodeUtf8(const char *bytes, gsize length) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, qsizetype(length)));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One connection to the service (libsecret shares it within the process), with a transfer session open.
ServicePtr connect(std::optional<QString> &failure) {
    GError *error = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    failure = takeError(error);
    if (!service && !failure)
        failure = QStringLiteral("no Secret Service");
    return failure ? nullptr : std::move(service);
}

// The collection new items go to; none when the user has none yet.
CollectionPtr defaultCollection(SecretService *service, std::optional<QString> &failure) {
    GError *error = nullptr;
    CollectionPtr collection(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, nullptr, &error));
    failure = takeError(error);
    return collection;
}

// Every item of the account, locked ones included; searching never unlocks.
ItemList findItems(SecretService *service, const QString &serviceName, const QString &account,
                   SecretSearchFlags flags, std::optional<QString> &failure) {
    const QByteArray serviceBytes = serviceName.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    const std::unique_ptr<GHashTable, HashTableUnref> attributes(secret_attributes_build(
        schema(), "service", serviceBytes.constData(), "account", accountBytes.constData(), nullptr));
    GError *error = nullptr;
    ItemList items(secret_service_search_sync(service, schema(), attributes.get(),
                                              SecretSearchFlags(flags | SECRET_SEARCH_ALL), nullptr, &error));
    failure = takeError(error);
    return items;
}

struct StrvFree {
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
using Strv = std::unique_ptr<gchar *, StrvFree>;

struct ItemPaths {
    Strv unlocked;
    Strv locked;
};

// The object paths of every item of the account, unlocked and locked apart; searching never unlocks.
ItemPaths findItemPaths(SecretService *service, const QString &serviceName, const QString &account,
                        std::optional<QString> &failure) {
    const QByteArray serviceBytes = serviceName.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    const std::unique_ptr<GHashTable, HashTableUnref> attributes(secret_attributes_build(
        schema(), "service", serviceBytes.constData(), "account", accountBytes.constData(), nullptr));
    gchar **unlocked = nullptr;
    gchar **locked = nullptr;
    GError *error = nullptr;
    secret_service_search_for_dbus_paths_sync(service, schema(), attributes.get(), nullptr, &unlocked,
                                              &locked, &error);
    failure = takeError(error);
    return {Strv(unlocked), Strv(locked)};
}

// Why nothing found may still be unknown: a locked collection need not show its items to a search.
std::optional<QString> reasonNothingIsKnown(SecretService *service) {
    std::optional<QString> failure;
    const CollectionPtr collection = defaultCollection(service, failure);
    if (failure)
        return failure;
    if (collection && secret_collection_get_locked(collection.get()))
        return lockedReason;
    return std::nullopt;
}

} // namespace

// The value of the first unlocked item of the account that has one, by item paths only: item objects would
// cost several bus round trips each (their proxies and match rules), and the coordinator reads the session
// token at every poll.
Keychain::Lookup SecretServiceKeychain::lookup(const QString &service, const QString &account) {
    std::optional<QString> failure;
    const ServicePtr connection = connect(failure);
    Lookup result = Lookup::unavailable();
    if (connection) {
        const ItemPaths paths = findItemPaths(connection.get(), service, account, failure);
        const bool sawLocked = paths.locked && paths.locked.get()[0];
        if (!failure && paths.unlocked && paths.unlocked.get()[0]) {
            GError *error = nullptr;
            const std::unique_ptr<GHashTable, HashTableUnref> secrets(
                secret_service_get_secrets_for_dbus_paths_sync(
                    connection.get(), const_cast<const gchar **>(paths.unlocked.get()), nullptr, &error));
            failure = takeError(error);
            for (gchar **path = paths.unlocked.get(); secrets && *path && !result.isFound(); ++path) {
                auto *secret = static_cast<SecretValue *>(g_hash_table_lookup(secrets.get(), *path));
                if (!secret)
                    continue;
                gsize length = 0;
                const gchar *bytes = secret_value_get(secret, &length);
                const std::optional<QString> text = decodeUtf8(bytes, length);
                result = text ? Lookup::found(*text) : Lookup::absent();
            }
        }
        if (!failure && !result.isFound()) {
            failure = sawLocked ? std::optional(lockedReason) : reasonNothingIsKnown(connection.get());
            if (!failure)
                result = Lookup::absent();
        }
    }
    noteOutcome("read", account, failure);
    return failure ? Lookup::unavailable() : result;
}

bool SecretServiceKeychain::add(const QString &service, const QString &account, const QString &value) {
    std::optional<QString> failure;
    const ServicePtr connection = connect(failure);
    CollectionPtr collection;
    if (connection)
        collection = defaultCollection(connection.get(), failure);
    if (!failure && !collection)
        failure = QStringLiteral("there is no default keyring");
    if (!failure && secret_collection_get_locked(collection.get()))
        failure = lockedReason;
    if (!failure) {
        const QByteArray serviceBytes = service.toUtf8();
        const QByteArray accountBytes = account.toUtf8();
        const QByteArray valueBytes = value.toUtf8();
        const std::unique_ptr<GHashTable, HashTableUnref> attributes(secret_attributes_build(
            schema(), "service", serviceBytes.constData(), "account", accountBytes.constData(), nullptr));
        // The label is what keyring managers show: the application and the item's name, never its value.
        const QByteArray label = QStringLiteral("Quillora: %1").arg(account).toUtf8();
        SecretValue *secret = secret_value_new(valueBytes.constData(), valueBytes.size(), "text/plain");
        GError *error = nullptr;
        SecretItem *item =
            secret_item_create_sync(collection.get(), schema(), attributes.get(), label.constData(), secret,
                                    SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
        secret_value_unref(secret);
        failure = takeError(error);
        if (item)
            g_object_unref(item);
        else if (!failure)
            failure = QStringLiteral("the item was not created");
    }
    noteOutcome("save", account, failure);
    return !failure;
}

bool SecretServiceKeychain::remove(const QString &service, const QString &account) {
    std::optional<QString> failure;
    const ServicePtr connection = connect(failure);
    if (connection) {
        const ItemList items = findItems(connection.get(), service, account, SECRET_SEARCH_NONE, failure);
        bool sawItem = false;
        for (GList *entry = items.get(); entry && !failure; entry = entry->next) {
            auto *item = SECRET_ITEM(entry->data);
            sawItem = true;
            if (secret_item_get_locked(item)) {
                failure = lockedReason;
                break;
            }
            GError *error = nullptr;
            secret_item_delete_sync(item, nullptr, &error);
            failure = takeError(error);
        }
        if (!failure && !sawItem)
            failure = reasonNothingIsKnown(connection.get());
    }
    noteOutcome("delete", account, failure);
    return !failure;
}

bool SecretServiceKeychain::unlock() {
    std::optional<QString> failure;
    const ServicePtr connection = connect(failure);
    CollectionPtr collection;
    if (connection)
        collection = defaultCollection(connection.get(), failure);
    if (!collection || !secret_collection_get_locked(collection.get()))
        return !failure && collection;
    GCancellable *cancellable = g_cancellable_new();
    {
        const std::lock_guard lock(m_unlockMutex);
        m_unlockCancellable = cancellable;
        if (m_unlockCancelled)
            g_cancellable_cancel(cancellable);
    }
    GList objects{collection.get(), nullptr, nullptr};
    GList *unlocked = nullptr;
    GError *error = nullptr;
    const gint count = secret_service_unlock_sync(connection.get(), &objects, cancellable, &unlocked, &error);
    g_list_free_full(unlocked, g_object_unref);
    failure = takeError(error);
    {
        const std::lock_guard lock(m_unlockMutex);
        m_unlockCancellable = nullptr;
    }
    g_object_unref(cancellable);
    if (failure)
        qCWarning(lcKeychain).noquote()
            << "Secret Service: could not unlock the default keyring -" << *failure;
    return !failure && count > 0;
}

void SecretServiceKeychain::cancelUnlock() {
    const std::lock_guard lock(m_unlockMutex);
    m_unlockCancelled = true;
    if (m_unlockCancellable)
        g_cancellable_cancel(m_unlockCancellable);
}

void SecretServiceKeychain::noteOutcome(const char *operation, const QString &account,
                                        const std::optional<QString> &failure) {
    if (!failure) {
        m_warned = false;
        return;
    }
    if (!m_warned.exchange(true))
        qCWarning(lcKeychain).noquote()
            << "Secret Service: could not" << operation << "the item" << account << "-" << *failure;
}
