// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlParams = std::vector<SqlValue>;
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
    std::vector<SqlRow> rows;
    std::int64_t affected = 0;
};

// One connection to the server's database. Statements are written once, in the dialect both
// backends share, with $1, $2... placeholders; every value is bound, never spliced into SQL.
class Database {
public:
    virtual ~Database() = default;

    virtual SqlResult execute(const std::string &sql, const SqlParams &params = {}) = 0;
    // A transaction that writes; it holds the locks its statements need until commit or rollback.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The time by which each of the following statements must have been answered, else it fails as the
    // database being away and the connection closes; time_point::max() for no bound.
    virtual void setDeadline(std::chrono::steady_clock::time_point deadline) = 0;
    // Inside begin(): keeps concurrent server instances from migrating the same database at once, and
    // lets the migration's statements take as long as they need.
    virtual void startMigration() = 0;
    // False once the connection is lost; the pool then drops it.
    virtual bool usable() const = 0;
    // Ends the statement running on this connection when called, from another thread, while the
    // connection lives; the statement then fails, and its transaction with it. Empty where the database
    // offers no such thing (SQLite: the statement runs on, and a process that ends meanwhile leaves the
    // transaction to the journal's rollback).
    virtual std::function<void()> canceller() { return {}; }
};
