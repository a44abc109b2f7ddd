// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The database a test's server uses: "sqlite" (the server's own default file in its data folder)
// or "postgresql" (a fresh database on the cluster of QUILLORA_TEST_POSTGRES_URL, dropped again).
class TestDatabase final {
public:
    explicit TestDatabase(const std::string &kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Empty when something is missing; `problem` then says what.
    const std::string &url() const { return m_url; }
    const std::string &problem() const { return m_problem; }
    bool ready() const { return m_problem.empty(); }
    bool isPostgres() const { return !m_name.empty(); }

private:
    bool administer(const std::string &statement);

    std::string m_adminUrl;
    std::string m_name;
    std::string m_url;
    std::string m_problem;
};
