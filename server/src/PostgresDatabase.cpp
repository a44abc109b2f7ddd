// SPDX-License-Identifier: MIT
#include "PostgresDatabase.h"

#include "DatabaseError.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cstdlib>
#include <memory>

namespace {

bool retryableState(const char *state) {
    // serialization_failure, deadlock_detected
    return state && (std::string(state) == "40001" || std::string(state) == "40P01");
}

// A database that does not answer must not hold a request, or the start, for ever. Later key words
// win, so a connect_timeout in the URL overrides this one.
pg_conn *connect(const std::string &url) {
    const char *const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char *const values[] = {"10", url.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

} // namespace

PostgresDatabase::PostgresDatabase(const std::string &url)
    : m_connection(connect(url)) {
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(m_connection);
        PQfinish(m_connection);
        m_connection = nullptr;
        throw DatabaseError("cannot connect to PostgreSQL: " + message, false);
    }
    execute("SET client_min_messages = warning");
}

PostgresDatabase::~PostgresDatabase() {
    PQfinish(m_connection);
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
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(m_connection, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                     nullptr, nullptr, 0),
        &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char *state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        throw DatabaseError(std::string("PostgreSQL: ") + PQerrorMessage(m_connection), retryableState(state),
                            PQstatus(m_connection) != CONNECTION_OK);
    }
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

void PostgresDatabase::begin() {
    execute("BEGIN");
}

void PostgresDatabase::commit() {
    execute("COMMIT");
}

void PostgresDatabase::rollback() {
    if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
        execute("ROLLBACK");
}

void PostgresDatabase::lockForMigration() {
    // Released at the end of the transaction.
    execute("SELECT pg_advisory_xact_lock(7147262)");
}

bool PostgresDatabase::usable() const {
    if (PQstatus(m_connection) != CONNECTION_OK)
        return false;
    // A server that ended an idle connection (a restart, an administrator) has left its last words and
    // the end of the stream on the socket, which libpq notices only on a read after the words.
    pollfd socket{PQsocket(m_connection), POLLIN, 0};
    for (int reads = 0; reads < 4 && poll(&socket, 1, 0) > 0; ++reads) {
        if (!PQconsumeInput(m_connection))
            break;
    }
    return PQstatus(m_connection) == CONNECTION_OK;
}
