// SPDX-License-Identifier: MIT
#include "RefineApi.h"

#include "ApiError.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpRouter.h"
#include "LanguageModel.h"
#include "OutsideCalls.h"
#include "RateLimiter.h"
#include "RequestBody.h"
#include "Sessions.h"
#include "WallClock.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::size_t kBodyLimit = 256 * 1024;
constexpr std::size_t kPromptLimit = 20000;
constexpr std::size_t kScreenLimit = 12000;

// Screen text is context only: control characters go, and a long text is cut (at a character
// boundary) rather than refused.
std::string screenContext(const std::string &text) {
    std::string kept;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool starts = (byte & 0xc0) != 0x80;
        if (starts && ++characters > kScreenLimit)
            break;
        if (byte >= 0x20 || byte == '\t' || byte == '\n')
            kept.push_back(text[i]);
    }
    return kept;
}

} // namespace

RefineApi::RefineApi(const Sessions &sessions, const RateLimiter &limiter, const LanguageModel &model,
                     OutsideCalls &calls, std::int64_t requestsPerAccount, const WallClock &clock)
    : m_sessions(sessions)
    , m_limiter(limiter)
    , m_calls(calls)
    , m_model(model)
    , m_requestsPerAccount(requestsPerAccount)
    , m_clock(clock) {}

void RefineApi::install(HttpRouter &router) {
    router.route("POST", "/api/refine",
                 HttpReply::guarded([this](const HttpRequest &request, HttpResponse &response) {
                     refine(request, response);
                 }),
                 HttpRouter::Threads::outside);
}

void RefineApi::refine(const HttpRequest &request, HttpResponse &response) const {
    const std::int64_t now = m_clock.now();
    const auto session = m_sessions.require(request.header("Authorization"), now);
    const auto body = RequestBody::object(request, kBodyLimit);
    const auto promptValue = body.find("prompt");
    if (promptValue != body.end() && promptValue->is_string() &&
        RequestBody::codePoints(promptValue->get<std::string>()) > kPromptLimit)
        throw ApiError(413, "too_large", "The dictation is too long to rewrite.");
    const std::string prompt =
        RequestBody::text(body, "prompt", kPromptLimit, RequestBody::Characters::Prose);
    if (prompt.find_first_not_of(" \t\r\n") == std::string::npos)
        throw ApiError::badRequest("There is nothing to rewrite.");
    const std::string mode = RequestBody::text(body, "mode", 16, RequestBody::Characters::Identifier);
    if (mode != "raw" && mode != "composer")
        throw ApiError::badRequest("\"mode\" must be \"raw\" or \"composer\".");
    const auto screen = body.find("screen");
    if (screen != body.end() && !screen->is_null() && !screen->is_string())
        throw ApiError::badRequest("\"screen\" must be a string.");
    const std::string context = screen != body.end() && screen->is_string() ? screenContext(*screen) : "";
    if (!m_model.configured())
        throw ApiError(503, "refine_unavailable", "Rewriting isn't available on this server yet.");
    const OutsideCalls::Hold hold = m_calls.enter(session.accountId);
    m_limiter.take({{"refine:" + session.accountId, m_requestsPerAccount}}, now);
    HttpReply::json(response, 200, {{"reply", m_model.rewrite(prompt, context, mode)}});
}
