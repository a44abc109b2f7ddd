// SPDX-License-Identifier: MIT
#include "UtcTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

// Rejects texts longer than 40 characters before running the regex. Groups 1–6 are the date and
// time and group 7 is the fraction, which is never read. Group 9 is the zone sign, and groups
// 10–11 are the zone's hours and minutes.
bool matchIso8601(const std::string &text, std::smatch &m) {
    static const std::regex form(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d{1,9})?(Z|([+-])(\d{2}):(\d{2}))$)");
    return text.size() <= 40 && std::regex_match(text, m, form);
}

// "+05:30" gives 5·3600 + 30·60 = 19800 and "-05:30" gives -19800. "Z" leaves group 9 unmatched
// and gives 0.
std::int64_t offsetOf(const std::smatch &m) {
    if (!m[9].matched)
        return 0;
    const std::int64_t offset = std::stoi(m[10]) * 3600 + std::stoi(m[11]) * 60;
    return m[9] == "+" ? offset : -offset;
}

} // namespace

std::optional<std::int64_t> UtcTime::parseIso8601(const std::string &text) {
    std::smatch m;
    if (!matchIso8601(text, m))
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    // A second of 60 passes this check, and timegm carries it into the next minute. Zone minutes
    // above 59 and offsets of a full day or more are rejected.
    if (fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 60 || std::abs(offsetOf(m)) >= 24 * 3600 ||
        (m[11].matched && std::stoi(m[11]) > 59))
        return std::nullopt;
    // Subtracts the offset to reach UTC: "09:30:00+02:00" becomes 07:30:00 UTC.
    return timegm(&fields) - offsetOf(m);
}

std::optional<std::int64_t> UtcTime::zoneOffset(const std::string &text) {
    std::smatch m;
    // Texts that match the form but fail the range checks in parseIso8601 give nothing here too.
    // The second match only recovers the groups.
    if (!parseIso8601(text) || !matchIso8601(text, m))
        return std::nullopt;
    return offsetOf(m);
}

std::string UtcTime::month(std::int64_t seconds, std::int64_t offsetSeconds) {
    // Shifts to local time, then reads the fields as UTC. For example, 23:30 UTC on July 31 with
    // an offset of 3600 gives "2026-08".
    const std::time_t time = static_cast<std::time_t>(seconds + offsetSeconds);
    std::tm fields{};
    gmtime_r(&time, &fields);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", fields.tm_year + 1900, fields.tm_mon + 1);
    return text;
}
