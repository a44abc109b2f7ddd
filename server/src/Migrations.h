// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class ConnectionPool;
class StopDuringStart;

// Brings the schema up to date: numbered steps, each applied once and recorded in schema_migrations,
// with no bound on the time their statements take, but ended by a stop; each statement is logged before
// it runs.
class Migrations final {
public:
    Migrations() = delete;

    // `now` is recorded with each step. Throws when `stop` ends it, with nothing of it applied.
    static void apply(ConnectionPool &pool, std::int64_t now, StopDuringStart &stop);
};
