// SPDX-License-Identifier: MIT
#include "TestDatabase.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

// For "sqlite", every member stays empty: ready() is true, isPostgres() is false, and the server
// uses its own default file.
TestDatabase::TestDatabase(const std::string &kind) {
    if (kind != "postgresql")
        return;
    const char *url = std::getenv("QUILLORA_TEST_POSTGRES_URL");
    if (!url || !*url) {
        m_problem = "QUILLORA_TEST_POSTGRES_URL is not set (scripts/test starts PostgreSQL and sets it)";
        return;
    }
    static std::atomic<int> counter{0};
    m_adminUrl = url;
    // The process id and a per-process counter keep names apart. This covers parallel test
    // processes and several databases in one process, for example "server_test_4211_0" and then
    // "server_test_4211_1".
    m_name = "server_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!administer("CREATE DATABASE " + m_name)) {
        // Clearing the name keeps the destructor from dropping a database that was never made.
        // m_problem already holds the reason.
        m_name.clear();
        return;
    }
    m_url = m_adminUrl.substr(0, m_adminUrl.rfind('/') + 1) + m_name;
}

TestDatabase::~TestDatabase() {
    if (!m_name.empty())
        administer("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
}

bool TestDatabase::administer(const std::string &statement) {
    // Each statement opens its own connection, and the connection is always closed before
    // returning. Failure to connect or to run the statement leaves the reason in m_problem.
    PGconn *connection = PQconnectdb(m_adminUrl.c_str());
    bool done = false;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult *result = PQexec(connection, statement.c_str());
        done = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!done)
            m_problem = PQresultErrorMessage(result);
        PQclear(result);
    } else {
        m_problem = PQerrorMessage(connection);
    }
    PQfinish(connection);
    return done;
}
