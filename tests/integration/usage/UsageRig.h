// SPDX-License-Identifier: MIT
#pragma once

#include "FakeKeychain.h"
#include "SettledTask.h"
#include "VirtualClock.h"
#include "account/DeviceSessionInvalidator.h"
#include "account/KeychainStore.h"
#include "platform/BundleInfo.h"
#include "settings/SharedConfig.h"
#include "usage/WordUsageService.h"

#include <QNetworkAccessManager>
#include <memory>

// A usage service over virtual time, a keychain in memory and the given settings suite.
class UsageRig {
public:
    explicit UsageRig(DefaultsStore &suite);

    // A session token of the server's form whose subject is `owner`.
    static QString tokenFor(const QString &owner);

    std::unique_ptr<WordUsageService> makeService();
    void signIn(const QString &token) { store.keychainSave(KeychainStore::sessionTokenAccount, token); }
    // Records a session and waits (bounded) until its flush has ended.
    bool record(WordUsageService &service, qint64 words, QUuid id, const char *outcome = "completed",
                std::optional<qint64> audioMs = 900, std::optional<qint64> processingMs = 120);
    std::shared_ptr<Settled<bool>> startRecording(WordUsageService &service, qint64 words, QUuid id,
                                                  const char *outcome = "completed",
                                                  std::optional<qint64> audioMs = 900,
                                                  std::optional<qint64> processingMs = 120);

    DefaultsStore &suite;
    VirtualClock clock;
    FakeKeychain keychain;
    KeychainStore store{keychain};
    DeviceSessionInvalidator invalidator{store};
    SharedConfig config{suite, clock};
    BundleInfo bundle{u"1.4"_qs, u"57"_qs, u"app.quillora.mac"_qs, 1, u"Debian 12"_qs};
    QNetworkAccessManager network;
};
