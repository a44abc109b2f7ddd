// SPDX-License-Identifier: MIT
#include "UsageApi.h"

#include "ApiError.h"
#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpRouter.h"
#include "RateLimiter.h"
#include "RequestBody.h"
#include "Sessions.h"
#include "UsageLedger.h"
#include "UtcTime.h"
#include "WallClock.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace {

using Chars = RequestBody::Characters;
// Seven days in seconds: how far past the server's clock "occurredAt" may lie.
constexpr std::int64_t kLargestFuture = 7 * 86400;

// Accepts either hex case, at 36 characters, and returns the id in uppercase, so the same UUID
// sent in lower or upper case yields one id.
std::string activityId(const nlohmann::json &activity) {
    static const std::regex uuid(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    std::string id = RequestBody::text(activity, "id", 36, Chars::Identifier);
    if (!std::regex_match(id, uuid))
        throw ApiError::badRequest("\"id\" must be a UUID.");
    for (char &c : id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

UsageLedger::Activity activityOf(const nlohmann::json &body, std::int64_t now) {
    const nlohmann::json &activity = RequestBody::member(body, "activity");
    if (!activity.is_object())
        throw ApiError::badRequest("\"activity\" must be an object.");
    UsageLedger::Activity result;
    result.id = activityId(activity);
    result.occurredAt = RequestBody::text(activity, "occurredAt", 40, Chars::Label);
    result.platform = RequestBody::text(activity, "platform", 32, Chars::Identifier);
    result.mode = RequestBody::text(activity, "mode", 32, Chars::Identifier);
    // The application reports its version and build as the package gave them; any such text counts.
    result.appVersion = RequestBody::text(activity, "appVersion", 128, Chars::Line);
    result.audioMs = RequestBody::optionalCount(activity, "audioMs");
    result.processingMs = RequestBody::optionalCount(activity, "processingMs");
    result.outcome = RequestBody::text(activity, "outcome", 16, Chars::Identifier);
    if (result.outcome != "completed" && result.outcome != "fallback" && result.outcome != "failed" &&
        result.outcome != "cancelled")
        throw ApiError::badRequest("Unknown outcome.");
    // An "occurredAt" that doesn't parse isn't rejected; the month then falls back to the server's
    // now. A parsed time late on a month's last day with offset -05:00 falls in that month, though
    // in UTC it is already the next.
    const auto occurred = UtcTime::parseIso8601(result.occurredAt);
    if (occurred && *occurred > now + kLargestFuture)
        throw ApiError::badRequest("\"occurredAt\" lies in the future.");
    // The month as the user's calendar showed it: in the zone the report's time carries.
    result.month = UtcTime::month(occurred.value_or(now), UtcTime::zoneOffset(result.occurredAt).value_or(0));
    return result;
}

} // namespace

UsageApi::UsageApi(const Sessions &sessions, const UsageLedger &ledger, const RateLimiter &limiter,
                   std::int64_t reportsPerAccount, const WallClock &clock)
    : m_sessions(sessions)
    , m_ledger(ledger)
    , m_limiter(limiter)
    , m_reportsPerAccount(reportsPerAccount)
    , m_clock(clock) {}

// Both routes share report; the flag chooses whether words are counted and what the reply holds.
void UsageApi::install(HttpRouter &router) {
    router.route("POST", "/api/words",
                 HttpReply::guarded([this](const HttpRequest &request, HttpResponse &response) {
                     report(request, response, true);
                 }));
    router.route("POST", "/api/telemetry",
                 HttpReply::guarded([this](const HttpRequest &request, HttpResponse &response) {
                     report(request, response, false);
                 }));
}

void UsageApi::report(const HttpRequest &request, HttpResponse &response, bool words) const {
    const std::int64_t now = m_clock.now();
    const auto session = m_sessions.require(request.header("Authorization"), now);
    const auto body = RequestBody::object(request, 64 * 1024);
    // A word count above ten million is refused before anything is recorded or counted.
    const std::int64_t count = RequestBody::count(body, "words");
    if (count > 10'000'000)
        throw ApiError::badRequest("\"words\" is too large.");
    // The activity is fully checked before the rate-limit count is taken, so a rejected report
    // costs the account nothing.
    const UsageLedger::Activity activity = activityOf(body, now);
    // Words and telemetry share one count: both add rows.
    m_limiter.take({{"usage:" + session.accountId, m_reportsPerAccount}}, now);
    // "monthly" is this month's figure wherever the report belongs, so that a report retried after
    // the month turned cannot replace it with last month's.
    const std::string presentMonth =
        UtcTime::month(now, UtcTime::zoneOffset(activity.occurredAt).value_or(0));
    // The row is stored under activity.month, while the monthly counter uses presentMonth. With
    // words false the report is only stored, and the reply is an empty object.
    const auto counters = m_ledger.record(session.accountId, activity, count, words, now, presentMonth);
    HttpReply::json(response, 200,
                    words ? nlohmann::json{{"total", counters.total}, {"monthly", counters.monthly}}
                          : nlohmann::json::object());
}
