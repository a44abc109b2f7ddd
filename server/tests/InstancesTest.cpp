// SPDX-License-Identifier: MIT
// Two server processes on one PostgreSQL database, as behind a load balancer: counters, sessions and
// limits hold across both.
#include "Polling.h"
#include "ServerFixture.h"

#include <httplib.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;

json report(int n, long long words) {
    char id[40];
    // The id's last two characters are `n` in uppercase hex, so reports built with the same `n`
    // carry the same activity id; `n` from 0 to 255 keeps the id within 39 characters.
    std::snprintf(id, sizeof id, "1D5E8F20-7A3B-4C6D-9E0F-A1B2C3D4E5%02X", n);
    return {{"words", words},
            {"activity",
             {{"id", id},
              {"occurredAt", ServerFixture::isoTime(0)},
              {"platform", "macos"},
              {"mode", "composer"},
              {"appVersion", "1.4 (57)"},
              {"outcome", "completed"}}}};
}

class Instances : public ServerFixture {
protected:
    // Two servers on the test's database and one data folder (one signing key, one mail folder).
    void startBoth(const std::map<std::string, std::string> &settings = {}) {
        // The second server is given the first one's data folder, so both share it as well as the
        // test's database.
        m_first = &startServer(settings);
        m_second = &startServer(settings, m_first->dataDir());
    }
    // Even numbers pick the first server and odd numbers the second, so a loop over `n` alternates
    // between them.
    ServerProcess &instance(int n) { return n % 2 == 0 ? *m_first : *m_second; }

    // Only the status is returned. An empty `token` is passed on to `on` just as the other helpers
    // pass it.
    int postOn(int n, const std::string &path, const json &body, const std::string &token = {}) {
        return on(instance(n), "POST", path, body.dump(), "application/json", token).status;
    }

private:
    ServerProcess *m_first = nullptr;
    ServerProcess *m_second = nullptr;
};

// Fifty reports reuse ten ids (i % 10) with words 1 to 10. The expected 55 (1 + 2 + … + 10) rather
// than 275 means the test requires each repeated id to count once, even when copies arrive on
// different servers at the same time.
TEST_P(Instances, ConcurrentReportsOverBothStayExact) {
    startBoth();
    const std::string token = signIn("quinn@example.com");
    std::vector<std::thread> senders;
    std::vector<int> statuses(50, 0);
    for (int i = 0; i < 50; ++i) {
        // Each thread writes only its own slot of `statuses`, so the vector needs no lock; `token`
        // is read by reference and outlives every thread, since all of them are joined below.
        senders.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", instance(i).port());
            client.set_read_timeout(30, 0);
            const auto reply = client.Post("/api/words", {{"Authorization", "Bearer " + token}},
                                           report(i % 10, 1 + i % 10).dump(), "application/json");
            // A request that got no reply is recorded as status 0, so it fails the count of 200s
            // below.
            statuses[static_cast<std::size_t>(i)] = reply ? reply->status : 0;
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 50);
    for (int n : {0, 1}) {
        const Reply reply =
            on(instance(n), "POST", "/api/words", report(0, 1).dump(), "application/json", token);
        EXPECT_EQ(reply.body, (json{{"total", 55}, {"monthly", 55}})) << "instance " << n;
    }
}

TEST_P(Instances, SessionRevokedOnOneIsRefusedByTheOther) {
    startBoth();
    const std::string token = signIn("rae@example.com");
    EXPECT_EQ(on(instance(1), "GET", "/api/session", {}, {}, token).status, 200);
    // The session is ended on the first server and then checked on the second.
    EXPECT_EQ(on(instance(0), "DELETE", "/api/session", {}, {}, token).status, 200);
    EXPECT_EQ(on(instance(1), "GET", "/api/session", {}, {}, token).status, 401);
    EXPECT_EQ(postOn(1, "/api/words", report(1, 1), token), 401);
}

TEST_P(Instances, LimitsCountAcrossBoth) {
    // The limit is 3 requests per address. Posts 0, 1 and 2 land on first, second and first, and
    // the fourth, on the second server, must get 429.
    startBoth({{"code-requests-per-address", "3"}});
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(postOn(n, "/api/email-request", {{"email", "sol@example.com"}}), 200) << n;
    EXPECT_EQ(postOn(3, "/api/email-request", {{"email", "sol@example.com"}}), 429);

    EXPECT_EQ(postOn(0, "/api/email-request", {{"email", "tam@example.com"}}), 200);
    const std::string code = latestCode();
    // This picks a wrong code that surely differs from the real one.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // The five failed tries alternate between the servers; the real code sent afterwards must
    // still be refused.
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(postOn(n, "/api/email-verify", verifyBody("tam@example.com", wrong)), 401) << n;
    EXPECT_EQ(postOn(1, "/api/email-verify", verifyBody("tam@example.com", code)), 401)
        << "five wrong tries over both instances void the code";
}

TEST_P(Instances, BothPurgeTheSharedDatabase) {
    startBoth();
    operatorSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO rate_buckets (bucket, touched_at) SELECT 'old-' || i, 1 FROM n");
    operatorSql("INSERT INTO rate_events (bucket, at) SELECT bucket, touched_at FROM rate_buckets");
    // After the clock moves forward an hour, the test waits up to 30 seconds for both tables to be
    // emptied.
    moveClock(3600);
    EXPECT_TRUE(Polling::waitFor(
        [&] {
            return operatorNumber("SELECT COUNT(*) FROM rate_buckets") +
                       operatorNumber("SELECT COUNT(*) FROM rate_events") ==
                   0;
        },
        30.0));
    // Neither server's log may contain "error:", so two purges of the same rows must run side by
    // side without failing.
    for (int n : {0, 1})
        EXPECT_EQ(instance(n).log().find("error:"), std::string::npos) << instance(n).log();
}

// The suite runs only on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Databases, Instances, ::testing::Values("postgresql"), &ServerFixture::databaseName);

} // namespace
