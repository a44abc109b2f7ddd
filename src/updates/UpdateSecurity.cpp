// SPDX-License-Identifier: MIT
#include "updates/UpdateSecurity.h"

#include <QHostAddress>
#include <memory>
#include <openssl/evp.h>

bool isTrustedUpdateURL(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && (url.host() == u"localhost" || QHostAddress(url.host()).isLoopback());
}

// Verifies an Ed25519 signature in one shot over the whole buffer; Ed25519 takes no separate
// digest, hence the null digest. Wrong key or signature sizes, or any setup failure, return false.
bool verifyUpdateSignature(const QByteArray &publicKey, const QByteArray &signature, const uchar *data,
                           qint64 size) {
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), data, size_t(size)) == 1;
}
