// SPDX-License-Identifier: MIT
#include "SqliteDatabase.h"

#include "DatabaseError.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long statements without a deadline (the migrations at start) wait for another process's write lock.
constexpr int kUnboundedBusyMilliseconds = 10000;

// $N placeholders become SQLite's numbered ?N form.
std::string sqliteDialect(const std::string &sql) {
    // Every '$' is replaced, one inside a quoted SQL literal included; the statement cache stays
    // keyed by the original text.
    std::string out = sql;
    for (char &c : out) {
        if (c == '$')
            c = '?';
    }
    return out;
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string &path, std::timed_mutex &writers,
                               std::chrono::seconds timeout, Clock::time_point deadline)
    : m_writing(writers, std::defer_lock)
    , m_timeout(timeout) {
    // NOMUTEX leaves the connection unserialized by SQLite, so it must be used by one thread at a
    // time. On failure SQLite may still have allocated a handle, which is closed before the throw.
    const int code = sqlite3_open_v2(
        path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("cannot open SQLite database " + path + ": " + message, false);
    }
    setDeadline(deadline);
    // WAL lets readers go on while one writer writes; the mode is stored in the database file.
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = NORMAL");
    execute("PRAGMA foreign_keys = ON");
}

SqliteDatabase::~SqliteDatabase() {
    for (auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

// time_point::max() means no deadline, so SQLite's fixed 10 s busy timeout applies; any other
// value installs waitForWriter, which stops at m_deadline. SQLite keeps one busy handler per
// connection, so each call replaces the last.
void SqliteDatabase::setDeadline(Clock::time_point deadline) {
    m_deadline = deadline;
    if (deadline == Clock::time_point::max())
        sqlite3_busy_timeout(m_db, kUnboundedBusyMilliseconds);
    else
        sqlite3_busy_handler(m_db, &SqliteDatabase::waitForWriter, this);
}

// `tries` counts the calls for the current lock wait, starting at 0. The pause follows the table
// and then stays at 100 ms, cut to the time left: tries 3 gives 10 ms, tries 20 gives 100 ms, and
// with 4 ms left it sleeps 4 ms. Returning 0 makes SQLite give up with SQLITE_BUSY, which fail
// reports as out of time.
int SqliteDatabase::waitForWriter(void *self, int tries) {
    // Short pauses first, as SQLite's own busy timeout makes them: a writer of this process or another
    // usually holds the lock for a few milliseconds only.
    static constexpr int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const auto left = static_cast<const SqliteDatabase *>(self)->m_deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    const std::chrono::milliseconds pause(
        pauses[std::min<std::size_t>(static_cast<std::size_t>(tries), std::size(pauses) - 1)]);
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    return 1;
}

// A failed prepare caches nothing and throws; cached statements are finalized only in the
// destructor.
sqlite3_stmt *SqliteDatabase::prepared(const std::string &sql) {
    if (const auto it = m_statements.find(sql); it != m_statements.end())
        return it->second;
    sqlite3_stmt *statement = nullptr;
    const int code = sqlite3_prepare_v2(m_db, sqliteDialect(sql).c_str(), -1, &statement, nullptr);
    if (code != SQLITE_OK)
        fail(code, "prepare");
    m_statements.emplace(sql, statement);
    return statement;
}

SqlResult SqliteDatabase::execute(const std::string &sql, const SqlParams &params) {
    sqlite3_stmt *statement = prepared(sql);
    // Reset and clear so a cached statement starts from the beginning and no value bound by an
    // earlier call is left in a parameter this call doesn't bind.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // params[i] binds to ?(i+1), so $1 written by the caller lands on ?1. A value that is neither
    // int64 nor string binds NULL, and SQLITE_TRANSIENT makes SQLite copy the text.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue &value = params[i];
        if (const auto *number = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(statement, index, *number);
        else if (const auto *text = std::get_if<std::string>(&value))
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, index);
    }
    SqlResult result;
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            break;
        // The statement is reset before the throw so the cached statement isn't left mid-run.
        if (code != SQLITE_ROW) {
            sqlite3_reset(statement);
            fail(code, "step");
        }
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        // Every non-NULL column is read as text, so integers come back as decimal strings: 42
        // becomes "42".
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                row.emplace_back(
                    std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
            }
        }
        result.rows.push_back(std::move(row));
    }
    // sqlite3_changes is the row count of the connection's last INSERT, UPDATE or DELETE, so after
    // a SELECT it repeats an earlier statement's count.
    result.affected = sqlite3_changes(m_db);
    sqlite3_reset(statement);
    return result;
}

// This process's writer turn is taken first, bounded by the deadline unless there is none, and
// held until commit or rollback. A failing BEGIN releases it before rethrowing, so a failed begin
// holds nothing.
void SqliteDatabase::begin() {
    if (m_deadline == Clock::time_point::max())
        m_writing.lock();
    else if (!m_writing.try_lock_until(m_deadline))
        throw DatabaseError::outOfTime("no turn to write to SQLite came in time", m_timeout);
    try {
        // IMMEDIATE takes the write lock up front, so two writers never deadlock on an upgrade.
        execute("BEGIN IMMEDIATE");
    } catch (...) {
        m_writing.unlock();
        throw;
    }
}

// A failing COMMIT throws before the unlock, so the turn is released only by the caller's
// rollback.
void SqliteDatabase::commit() {
    execute("COMMIT");
    m_writing.unlock();
}

// ROLLBACK is sent only when a transaction is open (autocommit off), so calling this after a
// failed begin, or after SQLite already rolled back, is harmless. The turn is released, if held,
// before any throw.
void SqliteDatabase::rollback() {
    const int code =
        sqlite3_get_autocommit(m_db) ? SQLITE_OK : sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_writing.owns_lock())
        m_writing.unlock();
    if (code != SQLITE_OK)
        fail(code, "rollback");
}

void SqliteDatabase::fail(int code, const std::string &context) const {
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT (517) &
    // 0xff is 5, which is SQLITE_BUSY.
    const int primary = code & 0xff;
    // Busy at the deadline: the busy handler waited as long as the request may.
    if (primary == SQLITE_BUSY && m_deadline != Clock::time_point::max() && Clock::now() >= m_deadline)
        throw DatabaseError::outOfTime("SQLite " + context + ": " + sqlite3_errmsg(m_db), m_timeout);
    throw DatabaseError("SQLite " + context + ": " + sqlite3_errmsg(m_db),
                        primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}
