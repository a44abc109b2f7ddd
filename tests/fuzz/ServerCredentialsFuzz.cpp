// SPDX-License-Identifier: MIT
// Any bytes as what a client may claim about itself: the first byte picks a bearer token, an e-mail
// address or an X-Forwarded-For chain (the rest split at the first NUL into peer and header). None may
// crash the server, and each answer must keep its promise.
#include "ClientAddress.h"
#include "EmailAddress.h"
#include "TokenSigner.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void token(const std::string &text) {
    static const TokenSigner signer(std::string(32, 'k'));
    // Only a token this key signed verifies; signing what it names gives a token that does.
    if (const auto claims = signer.verify(text)) {
        const auto again = signer.verify(signer.sign(claims->accountId, claims->sessionId, 0));
        require(again && again->accountId == claims->accountId && again->sessionId == claims->sessionId);
    }
}

void email(const std::string &text) {
    const auto address = EmailAddress::normalized(text);
    if (!address)
        return;
    require(address->size() <= 254 && address->find_first_of(" \t\r\n<>\"") == std::string::npos);
    require(EmailAddress::normalized(*address) == address);
}

void forwardedFor(const std::string &text) {
    static const ClientAddress addresses({"127.0.0.1", "10.0.0.5", "::1"});
    const auto nul = text.find('\0');
    const std::string peer = text.substr(0, nul);
    const std::string header = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    const std::string client = addresses.of(peer, header);
    // Only a trusted proxy's word is taken, and only for a well-formed address.
    if (!addresses.trusted(peer))
        require(client == peer);
    else
        require(client == peer || ClientAddress::canonical(client) == client);
    // Limits count the client's group, which is its own group.
    const std::string group = ClientAddress::group(client);
    require(ClientAddress::group(group) == group);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        token(text);
        break;
    case 1:
        email(text);
        break;
    default:
        forwardedFor(text);
    }
    return 0;
}
