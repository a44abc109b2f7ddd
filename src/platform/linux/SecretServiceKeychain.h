// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Keychain.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>

using GCancellable = struct _GCancellable;

// Generic-password items in the default collection of the freedesktop Secret Service (libsecret,
// synchronous calls). Items carry the schema "app.quillora.mac.billing" with the attributes service
// and account; the value is the UTF-8 text as a "text/plain" secret.
//
// Reads, saves and removals never unlock anything, so they never wait for the user: while the default
// collection is locked (or the service cannot be reached) they answer unavailable, false and false,
// and one warning (never a value) is logged until a call succeeds again. `unlock` asks the service to
// show its unlock dialog.
class SecretServiceKeychain final : public Keychain {
public:
    SecretServiceKeychain() = default;
    Q_DISABLE_COPY_MOVE(SecretServiceKeychain)

    Lookup lookup(const QString &service, const QString &account) override;
    bool add(const QString &service, const QString &account, const QString &value) override;
    bool remove(const QString &service, const QString &account) override;
    bool unlock() override;
    void cancelUnlock() override;

private:
    // Logs the first failure after a success; `failure` is the reason, none on success.
    void noteOutcome(const char *operation, const QString &account, const std::optional<QString> &failure);

    std::atomic<bool> m_warned{false};
    std::mutex m_unlockMutex;
    // The cancellable of the running unlock (libsecret dismisses the prompt when it is cancelled).
    GCancellable *m_unlockCancellable = nullptr;
    bool m_unlockCancelled = false;
};
