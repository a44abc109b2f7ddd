// SPDX-License-Identifier: MIT
// "/api/words" and "/api/telemetry" of the real server: idempotent, exact under concurrency.
#include "ServerFixture.h"

#include <httplib.h>

#include <ctime>
#include <thread>

namespace {

using json = nlohmann::json;

// The default occurredAt is evaluated at each call, so a report built without one is stamped with
// the present time.
json report(const std::string &id, long long words, const std::string &outcome = "completed",
            const std::string &occurredAt = ServerFixture::isoTime(0)) {
    return {{"words", words},
            {"activity",
             {{"id", id},
              {"occurredAt", occurredAt},
              {"platform", "macos"},
              {"mode", "composer"},
              {"appVersion", "1.4 (57)"},
              {"audioMs", 3200},
              {"processingMs", 850},
              {"outcome", outcome}}}};
}

std::string activityId(int n) {
    char text[40];
    // The two hex digits vary with n, so n=1 gives "...00DD01066201" and n=33 gives
    // "...00DD01066221". n must stay within 0..255 to keep ids of equal length.
    std::snprintf(text, sizeof text, "6B29FC40-CA47-1067-B31D-00DD010662%02X", n);
    return text;
}

class Usage : public ServerFixture {};

TEST_P(Usage, ReportsCountOnce) {
    startServer();
    const std::string token = signIn("kim@example.com");
    EXPECT_EQ(post("/api/words", report(activityId(1), 10), token).body,
              (json{{"total", 10}, {"monthly", 10}}));
    EXPECT_EQ(post("/api/words", report(activityId(1), 10), token).body,
              (json{{"total", 10}, {"monthly", 10}}))
        << "a repeated report changes nothing and gets the same answer";
    json lowerCase = report(activityId(1), 10);
    // This is the id of activityId(1) in lower case. Ids are compared without regard to case, so
    // the total stays 10.
    lowerCase["activity"]["id"] = "6b29fc40-ca47-1067-b31d-00dd01066201";
    EXPECT_EQ(post("/api/words", lowerCase, token).body["total"], 10);

    const Reply telemetry = post("/api/telemetry", report(activityId(4), 0, "cancelled"), token);
    EXPECT_EQ(telemetry.status, 200);
    EXPECT_EQ(telemetry.body, json::object());
    // A failed report's 7 words are not counted: the next reply still shows a total of 10.
    EXPECT_EQ(post("/api/telemetry", report(activityId(5), 7, "failed"), token).status, 200);
    // Activity 4 was first stored through telemetry with 0 words. The later 100-word report of the
    // same id is a repeat and adds nothing.
    EXPECT_EQ(post("/api/words", report(activityId(4), 100), token).body["total"], 10)
        << "an activity is stored once, whichever endpoint saw it first";

    // Another account has counters of its own.
    EXPECT_EQ(post("/api/words", report(activityId(1), 3), signIn("lou@example.com")).body,
              (json{{"total", 3}, {"monthly", 3}}));
}

TEST_P(Usage, ReportsAreLimitedPerAccount) {
    // With a limit of three, the fourth report is refused on both endpoints, whichever one is
    // used. Accepted reports hold 5 + 0 + 5 words.
    startServer({{"usage-reports-per-account", "3"}});
    const std::string token = signIn("max@example.com");
    EXPECT_EQ(post("/api/words", report(activityId(1), 5), token).status, 200);
    EXPECT_EQ(post("/api/telemetry", report(activityId(2), 0, "failed"), token).status, 200);
    EXPECT_EQ(post("/api/words", report(activityId(3), 5), token).status, 200);
    for (const char *path : {"/api/words", "/api/telemetry"}) {
        const Reply refused = post(path, report(activityId(4), 5), token);
        EXPECT_EQ(refused.status, 429) << path;
        EXPECT_EQ(refused.body["error"], "rate_limited") << path;
    }
    EXPECT_EQ(operatorNumber("SELECT COUNT(*) FROM activities"), 3) << "refused reports store nothing";
    EXPECT_EQ(post("/api/words", report(activityId(4), 5), signIn("ned@example.com")).status, 200)
        << "other accounts count on their own";
    moveClock(3600);
    // An hour later the window is over, and activity 4 adds its 5 words to the 10 before it,
    // making 15.
    EXPECT_EQ(post("/api/words", report(activityId(4), 5), token).body["total"], 15) << "after the window";
}

TEST_P(Usage, MonthlyIsTheWordsOfThePresentMonth) {
    startServer();
    const std::string token = signIn("kit@example.com");
    // The server's time: 2026-03-31T22:30:00Z, already April where the clocks read UTC+2.
    moveClock(1774996200 - std::time(nullptr));
    const struct {
        const char *occurredAt;
        long long words;
        long long total;
        long long monthly;
    } reports[] = {
        {"2026-03-31T20:00:00Z", 10, 10, 10},
        // Retried after the month turned: counts in February, and leaves March's figure alone.
        {"2026-02-27T10:00:00Z", 5, 15, 10},
        {"2026-04-01T00:20:00+02:00", 7, 22, 7},
        {"2026-03-31T23:55:00-01:00", 2, 24, 12},
        // An unreadable time, or one with an offset no zone has, counts in the present month in UTC.
        {"yesterday", 1, 25, 13},
        {"2026-04-01T20:00:00+24:00", 1, 26, 14},
    };
    int id = 20;
    for (const auto &r : reports) {
        EXPECT_EQ(
            post("/api/words", report(activityId(id++), r.words, "completed", r.occurredAt), token).body,
            (json{{"total", r.total}, {"monthly", r.monthly}}))
            << r.occurredAt;
    }
}

TEST_P(Usage, ReportsThatCanNeverBeAcceptedGet400) {
    startServer();
    const std::string token = signIn("max@example.com");
    // Every case alters the same valid report of activity 9. If any of them had been stored, the
    // final report of activity 9 would be a repeat instead of a first count.
    const auto changed = [](const std::function<void(json &)> &change) {
        json body = report(activityId(9), 4);
        change(body);
        return body;
    };
    const json cases[] = {
        changed([](json &b) { b.erase("activity"); }),
        changed([](json &b) { b.erase("words"); }),
        changed([](json &b) { b["words"] = -1; }),
        changed([](json &b) { b["words"] = "4"; }),
        changed([](json &b) { b["words"] = 4.5; }),
        changed([](json &b) { b["activity"] = "x"; }),
        changed([](json &b) { b["activity"]["outcome"] = "exploded"; }),
        changed([](json &b) { b["activity"].erase("outcome"); }),
        changed([](json &b) { b["activity"]["occurredAt"] = isoTime(8 * 86400); }),
        changed([](json &b) { b["activity"]["id"] = "not-a-uuid"; }),
        changed([](json &b) { b["activity"]["id"] = "x'); DELETE FROM word_totals; --"; }),
        changed([](json &b) { b["activity"]["appVersion"] = "1.4\n(57)"; }),
        changed([](json &b) { b["activity"]["audioMs"] = -5; }),
        changed([](json &b) { b["activity"]["mode"] = "raw'; DROP TABLE activities; --"; }),
        changed([](json &b) { b["activity"]["platform"] = std::string(1000, 'm'); }),
    };
    for (const json &body : cases) {
        for (const char *path : {"/api/words", "/api/telemetry"}) {
            const Reply reply = post(path, body, token);
            EXPECT_EQ(reply.status, 400) << path << " " << body;
            EXPECT_TRUE(reply.body["message"].is_string()) << path << " " << body;
        }
    }
    // A 70 KiB body is refused for its size alone, before it is read as JSON.
    EXPECT_EQ(postRaw("/api/words", std::string(70 * 1024, ' '), "application/json", token).status, 413);
    // Every refused case used activity 9, so only this report counts, with 4 words.
    EXPECT_EQ(post("/api/words", report(activityId(9), 4), token).body, (json{{"total", 4}, {"monthly", 4}}))
        << "nothing of the refused reports was stored";
}

TEST_P(Usage, AnyVersionTextOfTheApplicationIsAccepted) {
    startServer();
    const std::string token = signIn("ivy@example.com");
    // The application sends its version and build as packaging spelled them.
    const std::string versions[] = {"unknown (0)", "0.1.0+git.3f2a (1~rc.2)", "2.0 β (2026/12/16 #7)",
                                    "1.4 (57) 'quoted' \"both\""};
    int n = 20;
    for (const std::string &version : versions) {
        json body = report(activityId(n++), 1);
        body["activity"]["appVersion"] = version;
        EXPECT_EQ(post("/api/words", body, token).status, 200) << version;
    }
    // Ids 20 to 23 each added one word and id 24 adds one more, so the total is 5, which is n - 19
    // with n = 24.
    EXPECT_EQ(post("/api/words", report(activityId(n), 1), token).body["total"], n - 19);
}

TEST_P(Usage, SessionsAndDisabledAccounts) {
    startServer();
    const std::string token = signIn("ned@example.com");
    const std::string other = signIn("oda@example.com");
    // Disabling oda happens directly in the database, after she has signed in. Her existing
    // session must then get 403, while a missing token gets 401.
    operatorSql("UPDATE accounts SET disabled = 1 WHERE email = 'oda@example.com'");
    for (const char *path : {"/api/words", "/api/telemetry"}) {
        EXPECT_EQ(post(path, report(activityId(1), 1), other).status, 403) << path;
        EXPECT_EQ(post(path, report(activityId(1), 1), "").status, 401) << path;
    }
    // After the session is deleted, its token is refused on all four endpoints. The body does not
    // matter, since the session is checked first.
    remove("/api/session", token);
    for (const char *path : {"/api/words", "/api/telemetry", "/api/stt-token", "/api/refine"})
        EXPECT_EQ(post(path, report(activityId(1), 1), token).status, 401)
            << path << " with a revoked session";
}

TEST_P(Usage, ConcurrentRepeatsCountEachActivityOnce) {
    startServer();
    const std::string token = signIn("pia@example.com");
    std::vector<std::thread> senders;
    std::vector<int> statuses(50, 0);
    // Fifty parallel senders share ten activity ids. Each id k always carries 1 + k words, so any
    // sender that wins a race stores the same count.
    for (int i = 0; i < 50; ++i) {
        senders.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", server().port());
            client.set_read_timeout(30, 0);
            const auto reply = client.Post("/api/words", {{"Authorization", "Bearer " + token}},
                                           report(activityId(i % 10), 1 + i % 10).dump(), "application/json");
            statuses[static_cast<std::size_t>(i)] = reply ? reply->status : 0;
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 50) << server().log();
    // The ten activities hold 1 + 2 + … + 10 = 55 words. This report repeats activity 0, so it
    // adds nothing and just returns the totals.
    EXPECT_EQ(post("/api/words", report(activityId(0), 1), token).body,
              (json{{"total", 55}, {"monthly", 55}}));
}

INSTANTIATE_TEST_SUITE_P(Databases, Usage, ::testing::Values("sqlite", "postgresql"),
                         &ServerFixture::databaseName);

} // namespace
