// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Wall-clock time as Unix seconds, and the ISO 8601 forms the clients send.
class UtcTime final {
public:
    UtcTime() = delete;

    // "2026-07-13T09:30:00Z", with optional fractional seconds and a Z or ±HH:MM zone.
    static std::optional<std::int64_t> parseIso8601(const std::string &text);
    // The zone offset such a text carries, in seconds east of UTC ("Z" is 0); nothing when it does not
    // parse.
    static std::optional<std::int64_t> zoneOffset(const std::string &text);
    // "2026-07" for the calendar month at `seconds` in the zone `offsetSeconds` east of UTC.
    static std::string month(std::int64_t seconds, std::int64_t offsetSeconds = 0);
};
