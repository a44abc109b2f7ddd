// SPDX-License-Identifier: MIT
#pragma once

class ConnectionPool;

// Brings the schema up to date: numbered steps, each applied once and recorded in schema_migrations.
class Migrations final {
public:
    Migrations() = delete;

    static void apply(ConnectionPool &pool);
};
