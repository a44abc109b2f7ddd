// SPDX-License-Identifier: MIT
#include "PostgresDatabase.h"

#include "DatabaseError.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

bool retryableState(const char *state) {
    // serialization_failure, deadlock_detected
    return state && (std::string(state) == "40001" || std::string(state) == "40P01");
}

// Connects without blocking, so that the connection is made by a deadline of the server's own.
PGconn *startConnecting(const std::string &url) {
    const char *const keywords[] = {"dbname", nullptr};
    const char *const values[] = {url.c_str(), nullptr};
    return PQconnectStartParams(keywords, values, 1);
}

} // namespace

PostgresDatabase::PostgresDatabase(const std::string &url, std::chrono::seconds timeout,
                                   std::chrono::steady_clock::time_point deadline)
    : m_connection(startConnecting(url), &PQfinish)
    , m_timeout(timeout)
    , m_deadline(deadline) {
    connect();
    execute("SET client_min_messages = warning");
    // The server ends a statement at the same bound by itself, so that one this side gave up on frees
    // its backend and locks, unless the backend is frozen too.
    execute("SELECT set_config('statement_timeout', $1, false)", {std::to_string(timeout.count()) + "s"});
}

// A connection refused or not made in time means that the database is away, and so does any other
// failure to connect: the same settings connected when the server started.
void PostgresDatabase::connect() {
    PGconn *connection = m_connection.get();
    if (!connection)
        throw DatabaseError::away("cannot connect to PostgreSQL: out of memory");
    for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING; polling != PGRES_POLLING_OK;
         polling = PQconnectPoll(connection)) {
        if (polling == PGRES_POLLING_FAILED || PQstatus(connection) == CONNECTION_BAD)
            throw DatabaseError::away("cannot connect to PostgreSQL: " +
                                      std::string(PQerrorMessage(connection)));
        if (!waitForSocket(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT))
            throw DatabaseError::outOfTime("cannot connect to PostgreSQL: timeout expired", m_timeout);
    }
    // Nonblocking, so that no send waits on the socket beyond the statement's deadline.
    if (PQsetnonblocking(connection, 1) != 0)
        throw DatabaseError::away("cannot connect to PostgreSQL: " + std::string(PQerrorMessage(connection)));
}

SqlResult PostgresDatabase::execute(const std::string &sql, const SqlParams &params) {
    std::vector<std::string> texts(params.size());
    std::vector<const char *> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto *number = std::get_if<std::int64_t>(&params[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto *text = std::get_if<std::string>(&params[i])) {
            values[i] = text->c_str();
        }
    }
    if (!PQsendQueryParams(m_connection.get(), sql.c_str(), static_cast<int>(params.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
        throw failure(nullptr);
    const Result result = await();
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw failure(result.get());
    SqlResult out;
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    out.rows.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        SqlRow values;
        for (int column = 0; column < columns; ++column) {
            if (PQgetisnull(result.get(), row, column))
                values.emplace_back(std::nullopt);
            else
                values.emplace_back(
                    std::string(PQgetvalue(result.get(), row, column),
                                static_cast<std::size_t>(PQgetlength(result.get(), row, column))));
        }
        out.rows.push_back(std::move(values));
    }
    const char *tuples = PQcmdTuples(result.get());
    out.affected = (tuples && *tuples) ? std::atoll(tuples) : 0;
    return out;
}

PostgresDatabase::Result PostgresDatabase::await() {
    PGconn *connection = m_connection.get();
    // A long statement may not fit the socket's buffer at once.
    for (int unsent = PQflush(connection); unsent != 0; unsent = PQflush(connection)) {
        if (unsent < 0)
            throw failure(nullptr);
        if (!waitForSocket(POLLIN | POLLOUT))
            throw unanswered();
        if (!PQconsumeInput(connection))
            throw failure(nullptr);
    }
    Result last(nullptr, &PQclear);
    for (;;) {
        while (PQisBusy(connection)) {
            if (!waitForSocket(POLLIN))
                throw unanswered();
            if (!PQconsumeInput(connection))
                throw failure(nullptr);
        }
        PGresult *next = PQgetResult(connection);
        if (!next)
            return last;
        last.reset(next);
    }
}

bool PostgresDatabase::waitForSocket(short events) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const std::int64_t left =
            m_deadline == Clock::time_point::max()
                ? -1
                : std::clamp<std::int64_t>(
                      std::chrono::ceil<std::chrono::milliseconds>(m_deadline - now).count(), 0, INT_MAX);
        pollfd socket{PQsocket(m_connection.get()), events, 0};
        const int ready = poll(&socket, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw failure(nullptr);
        if (Clock::now() < m_deadline)
            continue;
        // Closed: its backend, should it ever run again, finds nobody there and ends.
        m_connection.reset();
        return false;
    }
}

DatabaseError PostgresDatabase::unanswered() const {
    return DatabaseError::outOfTime("PostgreSQL did not answer in time", m_timeout);
}

DatabaseError PostgresDatabase::failure(const PGresult *result) const {
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // query_canceled at or after the deadline: the server's own statement_timeout, which runs from the
    // statement's arrival and so never ends before the deadline, ended the statement (or won the race
    // with this side's wait). An earlier cancel comes from elsewhere (pg_cancel_backend) and stays a fault.
    if (state && std::string(state) == "57014" && std::chrono::steady_clock::now() >= m_deadline)
        return DatabaseError::outOfTime("PostgreSQL ended the statement at its statement_timeout", m_timeout);
    return DatabaseError(std::string("PostgreSQL: ") + PQerrorMessage(m_connection.get()),
                         retryableState(state), PQstatus(m_connection.get()) != CONNECTION_OK);
}

void PostgresDatabase::begin() {
    execute("BEGIN");
}

void PostgresDatabase::commit() {
    execute("COMMIT");
}

void PostgresDatabase::rollback() {
    if (PQtransactionStatus(m_connection.get()) != PQTRANS_IDLE)
        execute("ROLLBACK");
}

void PostgresDatabase::startMigration() {
    // Both end with the transaction.
    execute("SET LOCAL statement_timeout = 0");
    execute("SELECT pg_advisory_xact_lock(7147262)");
}

bool PostgresDatabase::usable() const {
    if (PQstatus(m_connection.get()) != CONNECTION_OK)
        return false;
    // A server that ended an idle connection (a restart, an administrator) has left its last words and
    // the end of the stream on the socket, which libpq notices only on a read after the words.
    pollfd socket{PQsocket(m_connection.get()), POLLIN, 0};
    for (int reads = 0; reads < 4 && poll(&socket, 1, 0) > 0; ++reads) {
        if (!PQconsumeInput(m_connection.get()))
            break;
    }
    return PQstatus(m_connection.get()) == CONNECTION_OK;
}

std::function<void()> PostgresDatabase::canceller() {
    // The cancel key outlives the connection; the database ends whatever runs when the request arrives.
    const std::shared_ptr<PGcancel> cancel(PQgetCancel(m_connection.get()), &PQfreeCancel);
    return [cancel] {
        char error[256];
        if (cancel)
            PQcancel(cancel.get(), error, sizeof error);
    };
}
