// SPDX-License-Identifier: MIT
#pragma once

#include "ServerProcess.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Runs each test against the real server once with SQLite and once with PostgreSQL (the parameter),
// in a fresh temporary folder.
class ServerFixture : public ::testing::TestWithParam<std::string> {
public:
    struct Reply {
        int status = 0;
        nlohmann::json body;
        std::string text;
        std::string retryAfter;
    };

    static std::string databaseName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }
    static nlohmann::json device(const std::string &id = kDevice, const std::string &platform = "macos");
    static nlohmann::json verifyBody(const std::string &email, const std::string &code,
                                     const nlohmann::json &deviceObject = device());
    static nlohmann::json tokenPayload(const std::string &token);

    static std::string isoTime(long long secondsFromNow);

    static constexpr const char *kDevice = "6f1c2b8e-3d4a-4f5b-9c7d-0e1f2a3b4c5d";

protected:
    void SetUp() override;
    void TearDown() override;

    // A new server process; with `dataDir` one that reuses the folder of an earlier one.
    ServerProcess &startServer(std::map<std::string, std::string> settings = {}, std::string dataDir = {});
    ServerProcess &server() { return *m_servers.front(); }
    const std::string &folder() const { return m_folder; }
    // The test's database as the servers reach it by default.
    const std::string &databaseUrl() const { return m_database->url(); }

    Reply post(const std::string &path, const nlohmann::json &body, const std::string &token = {});
    Reply postRaw(const std::string &path, const std::string &body, const std::string &contentType,
                  const std::string &token = {});
    Reply get(const std::string &path, const std::string &token);
    Reply remove(const std::string &path, const std::string &token);
    Reply on(ServerProcess &process, const std::string &method, const std::string &path,
             const std::string &body, const std::string &contentType, const std::string &token);

    // Moves the time of every server of the test by `seconds`.
    void moveClock(std::int64_t seconds);

    // The test's database as an operator reaches it (the first server's file with SQLite).
    std::string operatorUrl() const;
    // Runs a statement on the test's database (what an operator would do by hand).
    void operatorSql(const std::string &statement);
    // The number a query of the test's database gives (its first column of its first row).
    std::int64_t operatorNumber(const std::string &query);

    // The files of the server's mail folder, oldest first, and the code of the newest.
    std::vector<std::string> mailFiles() const;
    std::string latestCode() const;
    // The whole e-mail road; the token of the new session.
    std::string signIn(const std::string &email, const std::string &deviceId = kDevice,
                       const std::string &platform = "macos");

private:
    std::string m_folder;
    std::unique_ptr<TestDatabase> m_database;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
    std::int64_t m_clockOffset = 0;
};
