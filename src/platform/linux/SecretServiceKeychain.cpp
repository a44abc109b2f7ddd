// SPDX-License-Identifier: MIT
#include "SecretServiceKeychain.h"

#include <libsecret/secret.h>

#include <QLoggingCategory>
#include <QStringDecoder>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "app.quillora.keychain")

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

} // namespace

std::optional<QString> SecretServiceKeychain::read(const QString &service, const QString &account) {
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value =
        secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceBytes.constData(),
                                           "account", accountBytes.constData(), nullptr);
    noteOutcome("read", account, takeError(error));
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    std::optional<QString> text = decodeUtf8(bytes, length);
    secret_value_unref(value);
    return text;
}

bool SecretServiceKeychain::add(const QString &service, const QString &account, const QString &value) {
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray valueBytes = value.toUtf8();
    // The label is what keyring managers show: the application and the item's name, never its value.
    const QByteArray label = QStringLiteral("Quillora: %1").arg(account).toUtf8();
    SecretValue *secret = secret_value_new(valueBytes.constData(), valueBytes.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret, nullptr, &error, "service",
        serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    secret_value_unref(secret);
    const std::optional<QString> failure = takeError(error);
    noteOutcome("save", account, failure);
    return stored && !failure;
}

void SecretServiceKeychain::remove(const QString &service, const QString &account) {
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", serviceBytes.constData(), "account",
                               accountBytes.constData(), nullptr);
    noteOutcome("delete", account, takeError(error));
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
