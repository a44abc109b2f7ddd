// SPDX-License-Identifier: MIT
#include "UsageRig.h"

#include "Wait.h"

// Stores a reference to the caller's suite, so the suite must outlive the rig and every service it
// makes.
UsageRig::UsageRig(DefaultsStore &suite)
    : suite(suite) {}

// Builds a three-part, dot-separated token with fixed outer parts. The middle part is claims JSON
// with sub set to owner and a fixed sid, base64url-encoded without padding.
QString UsageRig::tokenFor(const QString &owner) {
    const QByteArray claims =
        QByteArrayLiteral(R"({"sub":")") + owner.toUtf8() + QByteArrayLiteral(R"(","sid":"s"})");
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
        .arg(QString::fromLatin1(
            claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

// Each call builds a new service over the rig's members, which must outlive it.
std::unique_ptr<WordUsageService> UsageRig::makeService() {
    return std::make_unique<WordUsageService>(
        WordUsageService::Environment{clock, store, invalidator, config, suite, network, bundle});
}

// Wraps record's Task<> in a Task<bool> that yields true once the recording has finished, so the
// caller can poll done. The mode is always "raw".
std::shared_ptr<Settled<bool>> UsageRig::startRecording(WordUsageService &service, qint64 words, QUuid id,
                                                        const char *outcome, std::optional<qint64> audioMs,
                                                        std::optional<qint64> processingMs) {
    return settle([](QCoro::Task<> recording) -> QCoro::Task<bool> {
        co_await recording;
        co_return true;
    }(service.record(words, id, u"raw"_qs, audioMs, processingMs, QString::fromUtf8(outcome))));
}

bool UsageRig::record(WordUsageService &service, qint64 words, QUuid id, const char *outcome,
                      std::optional<qint64> audioMs, std::optional<qint64> processingMs) {
    const auto done = startRecording(service, words, id, outcome, audioMs, processingMs);
    // The result only says whether the recording finished within the bound of 30, not how the
    // server answered.
    return waitUntil([&] { return done->done; }, 30);
}
