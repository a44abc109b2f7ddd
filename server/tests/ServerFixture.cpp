// SPDX-License-Identifier: MIT
#include "ServerFixture.h"

#include "ConnectionPool.h"
#include "Crypto.h"
#include "Database.h"
#include "SteeredClock.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

// Each test gets its own folder from mkdtemp; the clock file and every server's data folder live
// inside it, and TearDown removes it.
void ServerFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-server-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so afterwards `pattern` holds
    // the path it created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    // The parameter is "sqlite" or "postgresql", as the suite is instantiated.
    m_database = std::make_unique<TestDatabase>(GetParam());
    // CI always provides PostgreSQL: a missing one is a failure, never a skip.
    ASSERT_TRUE(m_database->ready()) << m_database->problem();
}

void ServerFixture::TearDown() {
    // Stopping the servers first, whose destructors signal them and wait, means no server still
    // uses the database or folder when they go.
    m_servers.clear();
    m_database.reset();
    std::filesystem::remove_all(m_folder);
}

ServerProcess &ServerFixture::startServer(std::map<std::string, std::string> settings, std::string dataDir) {
    // emplace never replaces a key the test set, so a test's own "threads" (such as "2") wins over
    // the default of 16.
    if (m_database->isPostgres())
        settings.emplace("database", m_database->url());
    settings.emplace("threads", "16");
    if (dataDir.empty())
        dataDir = m_folder + "/data" + std::to_string(m_servers.size());
    m_servers.push_back(std::make_unique<ServerProcess>(dataDir, settings, m_folder + "/clock"));
    // EXPECT rather than ASSERT, so a failed start still returns the process and the message
    // carries its log.
    EXPECT_TRUE(m_servers.back()->started()) << m_servers.back()->log();
    // The reference stays valid when more servers are added, because the vector holds unique_ptrs.
    return *m_servers.back();
}

ServerFixture::Reply ServerFixture::on(ServerProcess &process, const std::string &method,
                                       const std::string &path, const std::string &body,
                                       const std::string &contentType, const std::string &token) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto client = process.client();
    // Any method other than GET or DELETE is sent as POST.
    httplib::Result result = method == "GET"      ? client->Get(path, headers)
                             : method == "DELETE" ? client->Delete(path, headers)
                                                  : client->Post(path, headers, body, contentType);
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.retryAfter = result->get_header_value("Retry-After");
    // Parsing without exceptions turns a body that isn't JSON into a discarded value, while `text`
    // keeps the raw body.
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

ServerFixture::Reply ServerFixture::post(const std::string &path, const nlohmann::json &body,
                                         const std::string &token) {
    // post, postRaw, get and remove always go to the first server.
    return on(server(), "POST", path, body.dump(), "application/json", token);
}

ServerFixture::Reply ServerFixture::postRaw(const std::string &path, const std::string &body,
                                            const std::string &contentType, const std::string &token) {
    return on(server(), "POST", path, body, contentType, token);
}

ServerFixture::Reply ServerFixture::get(const std::string &path, const std::string &token) {
    return on(server(), "GET", path, {}, {}, token);
}

ServerFixture::Reply ServerFixture::remove(const std::string &path, const std::string &token) {
    return on(server(), "DELETE", path, {}, {}, token);
}

std::vector<std::string> ServerFixture::mailFiles() const {
    std::vector<std::string> files;
    // Only the first server's mail folder is read; if it doesn't exist yet, the list is empty.
    const std::filesystem::path folder = m_servers.front()->dataDir() + "/mail";
    if (std::filesystem::exists(folder)) {
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().string());
    }
    // Sorting by path makes the last entry the one that latestCode reads.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ServerFixture::latestCode() const {
    const auto files = mailFiles();
    if (files.empty())
        return {};
    std::ifstream in(files.back());
    std::ostringstream text;
    text << in.rdbuf();
    // Six digits between "code is " and a full stop; static, so the pattern is compiled only once.
    static const std::regex code(R"(code is (\d{6})\.)");
    std::smatch match;
    const std::string content = text.str();
    // Empty when there is no mail or the text doesn't match.
    return std::regex_search(content, match, code) ? match[1].str() : std::string();
}

std::string ServerFixture::signIn(const std::string &email, const std::string &deviceId,
                                  const std::string &platform) {
    EXPECT_EQ(post("/api/email-request", {{"email", email}}).status, 200);
    const Reply reply =
        post("/api/email-verify", verifyBody(email, latestCode(), device(deviceId, platform)));
    EXPECT_EQ(reply.status, 200) << reply.text;
    // An empty string when the reply carries no "token".
    return reply.body.value("token", "");
}

nlohmann::json ServerFixture::device(const std::string &id, const std::string &platform) {
    return {{"id", id}, {"platform", platform}, {"name", "Mac"}};
}

nlohmann::json ServerFixture::verifyBody(const std::string &email, const std::string &code,
                                         const nlohmann::json &deviceObject) {
    return {{"email", email},
            {"code", code},
            {"agreedToTerms", "true"},
            {"consentVersion", "2026-07-13"},
            {"device", deviceObject}};
}

nlohmann::json ServerFixture::tokenPayload(const std::string &token) {
    const auto first = token.find('.');
    const auto last = token.rfind('.');
    // A token needs at least two dots, the payload being the part between the first and the last;
    // "a.b" has one dot and gives null.
    if (first == std::string::npos || first == last)
        return nullptr;
    const auto payload = Crypto::base64UrlDecode(token.substr(first + 1, last - first - 1));
    // A payload that doesn't decode gives null, and one that isn't JSON gives a discarded value.
    return payload ? nlohmann::json::parse(*payload, nullptr, false) : nlohmann::json();
}

void ServerFixture::moveClock(std::int64_t seconds) {
    // The offset adds up across calls: moveClock(60) and then moveClock(-10) writes 50 to the
    // clock file that every server reads.
    m_clockOffset += seconds;
    SteeredClock::write(m_folder + "/clock", m_clockOffset);
}

void ServerFixture::operatorSql(const std::string &statement) {
    operatorNumber(statement);
}

std::string ServerFixture::operatorUrl() const {
    return m_database->isPostgres() ? m_database->url()
                                    : "sqlite:" + m_servers.front()->dataDir() + "/quillora.db";
}

std::int64_t ServerFixture::operatorNumber(const std::string &query) {
    // A new pool with one connection for each call, waiting at most 10 s for it, on the URL from
    // operatorUrl.
    ConnectionPool pool(operatorUrl(), 1, std::chrono::seconds(10));
    std::int64_t number = 0;
    pool.withConnection([&](Database &db) {
        const auto rows = db.execute(query).rows;
        if (!rows.empty() && !rows[0].empty())
            number = std::stoll(rows[0][0].value_or("0"));
    });
    return number;
}

std::string ServerFixture::isoTime(long long secondsFromNow) {
    // Uses the machine's real clock, not the moved one; the result looks like
    // "YYYY-MM-DDTHH:MM:SSZ", whose 20 characters fit in the 32-byte buffer.
    const std::time_t time = std::time(nullptr) + secondsFromNow;
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
