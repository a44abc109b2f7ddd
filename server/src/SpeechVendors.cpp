// SPDX-License-Identifier: MIT
#include "SpeechVendors.h"

#include "ApiError.h"
#include "UtcTime.h"
#include "WallClock.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace {

// Seconds assumed for a Deepgram grant whose reply has no "expires_in".
constexpr double kDeepgramDefaultLifetime = 30;

ApiError vendorFailed() {
    return ApiError(502, "stt_vendor_failed", "The speech service didn't issue a key. Please try again.");
}

// The vendor's JSON reply to a POST, or a 502 for anything else.
nlohmann::json post(const HttpEndpoint &endpoint, const std::string &path, const std::string &authorization,
                    const nlohmann::json &body, long timeout, const std::string &name) {
    // Each failure (no reply, such as a timeout, a status outside 200..299, or a body that isn't a
    // JSON object) becomes the same 502, so the client learns no vendor detail. The log lines
    // carry only the vendor name, the transport error or the status, never the Authorization
    // header.
    const auto reply = endpoint.client(timeout)->Post(endpoint.path(path), {{"Authorization", authorization}},
                                                      body.dump(), "application/json");
    if (!reply) {
        std::cerr << "error: " << name << ": " << httplib::to_string(reply.error()) << std::endl;
        throw vendorFailed();
    }
    if (reply->status < 200 || reply->status > 299) {
        std::cerr << "error: " << name << " answered " << reply->status << std::endl;
        throw vendorFailed();
    }
    // Parsing with exceptions off turns bad JSON into a discarded value, which the is_object test
    // rejects.
    auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
    if (!parsed.is_object())
        throw vendorFailed();
    return parsed;
}

} // namespace

SpeechVendors::SpeechVendors(std::vector<Vendor> vendors, std::string defaultName,
                             std::int64_t lifetimeSeconds, long timeoutSeconds, const WallClock &clock)
    : m_vendors(std::move(vendors))
    , m_default(std::move(defaultName))
    , m_lifetime(lifetimeSeconds)
    , m_timeout(timeoutSeconds)
    , m_clock(clock) {
    // A named default must be a vendor with a master key, or construction fails. With no named
    // default, the first vendor in list order that has a key becomes the default; when none has
    // one, m_default stays empty and choose answers 503.
    if (!m_default.empty() && !enabled(m_default))
        throw std::invalid_argument("stt-default-provider names a provider without a master key");
    for (const Vendor &vendor : m_vendors) {
        if (m_default.empty() && !vendor.masterKey.empty())
            m_default = vendor.name;
        // Built only to check restBase, for every vendor, including ones that are switched off.
        HttpEndpoint check(vendor.restBase); // refuses a malformed URL at start
    }
}

// Returns the first vendor that has the name and a non-empty key, and null otherwise, so a
// switched-off vendor is treated like an absent one.
const SpeechVendors::Vendor *SpeechVendors::enabled(const std::string &name) const {
    for (const Vendor &vendor : m_vendors) {
        if (vendor.name == name && !vendor.masterKey.empty())
            return &vendor;
    }
    return nullptr;
}

// An unknown name is a 400 even when no vendor is on, since it is checked before the 503. A known
// but switched-off name falls back to the default without error: asking for "deepgram" with no
// Deepgram key and Soniox as default returns "soniox".
std::string SpeechVendors::choose(const std::optional<std::string> &requested) const {
    if (requested && *requested != "soniox" && *requested != "deepgram")
        throw ApiError::badRequest("Unknown speech provider.");
    if (m_default.empty())
        throw ApiError(503, "stt_unavailable", "Dictation isn't available on this server yet.");
    return requested && enabled(*requested) ? *requested : m_default;
}

SpeechVendors::Credential SpeechVendors::mint(const std::string &name) const {
    const Vendor *vendor = enabled(name);
    if (!vendor)
        throw ApiError(503, "stt_unavailable", "Dictation isn't available on this server yet.");
    // Any enabled name other than "soniox" is minted through Deepgram.
    const Credential credential = name == "soniox" ? mintSoniox(*vendor) : mintDeepgram(*vendor);
    // A credential with 5 seconds or less left counts as a vendor failure; e.g. a Soniox expiry 4
    // seconds after now gives 4, which is rejected.
    if (credential.token.empty() || credential.expiresInSeconds <= 5)
        throw vendorFailed();
    return credential;
}

SpeechVendors::Credential SpeechVendors::mintSoniox(const Vendor &vendor) const {
    const auto reply = post(
        HttpEndpoint(vendor.restBase), "/v1/auth/temporary-api-key", "Bearer " + vendor.masterKey,
        {{"usage_type", "transcribe_websocket"}, {"expires_in_seconds", m_lifetime}}, m_timeout, vendor.name);
    // Both fields must be present and strings; anything else in the reply is ignored.
    const auto key = reply.find("api_key");
    const auto expiresAt = reply.find("expires_at");
    if (key == reply.end() || !key->is_string() || expiresAt == reply.end() || !expiresAt->is_string())
        throw vendorFailed();
    // With a lifetime of 60, an expiry 58 seconds after the server's now gives 58, and an expiry
    // 300 seconds ahead (a vendor clock running fast) is capped at 60.
    const auto expiry = UtcTime::parseIso8601(expiresAt->get<std::string>());
    if (!expiry)
        throw vendorFailed();
    // What is left from the moment of the reply; never more than was asked for, whatever the
    // vendor's clock says.
    return {vendor.name, key->get<std::string>(), std::min(*expiry - m_clock.now(), m_lifetime)};
}

SpeechVendors::Credential SpeechVendors::mintDeepgram(const Vendor &vendor) const {
    const auto reply = post(HttpEndpoint(vendor.restBase), "/v1/auth/grant", "Token " + vendor.masterKey,
                            {{"ttl_seconds", m_lifetime}}, m_timeout, vendor.name);
    // "expires_in" may be missing, but if present it must be a number; a fraction is floored and a
    // negative value becomes 0, which mint then rejects. For example, 59.7 with a lifetime of 60
    // gives 59, and 3600 gives 60.
    const auto token = reply.find("access_token");
    const auto expiresIn = reply.find("expires_in");
    const bool saysLifetime = expiresIn != reply.end();
    if (token == reply.end() || !token->is_string() || (saysLifetime && !expiresIn->is_number()))
        throw vendorFailed();
    // A grant whose reply leaves out its lifetime lives for Deepgram's documented default.
    const double seconds =
        saysLifetime ? std::max(0.0, std::floor(expiresIn->get<double>())) : kDeepgramDefaultLifetime;
    // The minimum is taken in double before the cast, so a huge "expires_in" can't overflow the
    // int64 conversion.
    return {vendor.name, token->get<std::string>(),
            static_cast<std::int64_t>(std::min(seconds, static_cast<double>(m_lifetime)))};
}
