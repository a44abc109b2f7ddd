// SPDX-License-Identifier: MIT
// "/api/stt-token" of the real server against stand-ins of the two speech vendors.
#include "Polling.h"
#include "ServerFixture.h"
#include "StandIn.h"

#include <httplib.h>

#include <atomic>

namespace {

using json = nlohmann::json;

const char *const kSonioxMaster = "soniox-master-key-0123456789";
const char *const kDeepgramMaster = "deepgram-master-key-0123456789";

class SpeechTokens : public ServerFixture {
protected:
    void answerSoniox(long long lifetime = 300) {
        // The vendor's expiry is a point in time `lifetime` seconds from now. The server turns it
        // back into a lifetime, so the answer can come out a second or two short of `lifetime`.
        soniox.answer([lifetime](const StandIn::Received &, httplib::Response &response) {
            response.set_content(json{{"api_key", "temp-soniox"}, {"expires_at", isoTime(lifetime)}}.dump(),
                                 "application/json");
        });
    }
    // The lifetime is a json rather than an integer, so that a test could hand the vendor any JSON
    // value for expires_in.
    void answerDeepgram(json expiresIn = 300) {
        deepgram.answer([expiresIn](const StandIn::Received &, httplib::Response &response) {
            response.set_content(json{{"access_token", "temp-deepgram"}, {"expires_in", expiresIn}}.dump(),
                                 "application/json");
        });
    }
    std::map<std::string, std::string> bothVendors() const {
        return {{"soniox-api-url", soniox.url()},
                {"soniox-api-key", kSonioxMaster},
                {"deepgram-api-url", deepgram.url()},
                {"deepgram-api-key", kDeepgramMaster}};
    }

    StandIn soniox;
    StandIn deepgram;
};

TEST_P(SpeechTokens, MintsShortLivedKeysFromEitherVendor) {
    startServer(bothVendors());
    const std::string token = signIn("ann@example.com");
    answerSoniox();
    answerDeepgram();

    const Reply fromDefault = post("/api/stt-token", json::object(), token);
    ASSERT_EQ(fromDefault.status, 200) << fromDefault.text;
    EXPECT_EQ(fromDefault.body["provider"], "soniox");
    EXPECT_EQ(fromDefault.body["token"], "temp-soniox");
    EXPECT_TRUE(fromDefault.body["expiresInSeconds"].is_number_integer());
    EXPECT_GT(fromDefault.body["expiresInSeconds"].get<int>(), 290);
    EXPECT_LE(fromDefault.body["expiresInSeconds"].get<int>(), 300);
    const auto sonioxCalls = soniox.received();
    ASSERT_EQ(sonioxCalls.size(), 1u);
    EXPECT_EQ(sonioxCalls[0].path, "/v1/auth/temporary-api-key");
    EXPECT_EQ(sonioxCalls[0].header("Authorization"), std::string("Bearer ") + kSonioxMaster);
    // With no stt-token-lifetime-seconds setting, the server asks for 300 seconds.
    EXPECT_EQ(json::parse(sonioxCalls[0].body),
              (json{{"usage_type", "transcribe_websocket"}, {"expires_in_seconds", 300}}));

    const Reply fromDeepgram = post("/api/stt-token", {{"provider", "deepgram"}}, token);
    ASSERT_EQ(fromDeepgram.status, 200) << fromDeepgram.text;
    // Deepgram states a lifetime in expires_in, so the client gets exactly 300, unlike the soniox
    // case above.
    EXPECT_EQ(fromDeepgram.body,
              (json{{"provider", "deepgram"}, {"token", "temp-deepgram"}, {"expiresInSeconds", 300}}));
    const auto deepgramCalls = deepgram.received();
    ASSERT_EQ(deepgramCalls.size(), 1u);
    EXPECT_EQ(deepgramCalls[0].path, "/v1/auth/grant");
    EXPECT_EQ(deepgramCalls[0].header("Authorization"), std::string("Token ") + kDeepgramMaster);
    EXPECT_EQ(json::parse(deepgramCalls[0].body), (json{{"ttl_seconds", 300}}));

    // The master keys must appear neither in the replies nor anywhere in the server's stderr log.
    const std::string log = server().log();
    EXPECT_EQ(log.find(kSonioxMaster), std::string::npos);
    EXPECT_EQ(log.find(kDeepgramMaster), std::string::npos);
}

TEST_P(SpeechTokens, ProviderChoice) {
    // Only deepgram is configured here, so it is the default. The 120-second setting must reach
    // the vendor as ttl_seconds.
    startServer({{"deepgram-api-url", deepgram.url()},
                 {"deepgram-api-key", kDeepgramMaster},
                 {"stt-token-lifetime-seconds", "120"}});
    const std::string token = signIn("ben@example.com");
    answerDeepgram(120);
    const struct {
        json body;
        int status;
    } cases[] = {
        {json::object(), 200},
        {{{"provider", "deepgram"}}, 200},
        {{{"provider", "soniox"}}, 200}, // not switched on: the default serves
        {{{"provider", "whisper"}}, 400},
        {{{"provider", ""}}, 400},
        {{{"provider", 5}}, 400},
        {{{"provider", "soniox'; DROP TABLE sessions; --"}}, 400},
    };
    // Each 400 case must be refused before any vendor call and carry a readable message. Each 200
    // case must be served by deepgram.
    for (const auto &c : cases) {
        const Reply reply = post("/api/stt-token", c.body, token);
        EXPECT_EQ(reply.status, c.status) << c.body;
        if (c.status == 200) {
            EXPECT_EQ(reply.body["provider"], "deepgram") << c.body;
        } else {
            EXPECT_TRUE(reply.body["message"].is_string()) << c.body;
        }
    }
    EXPECT_EQ(json::parse(deepgram.received().at(0).body), (json{{"ttl_seconds", 120}}));
    // Exactly three calls reach deepgram, one per 200 case. None of the four refused bodies got as
    // far as the vendor.
    EXPECT_EQ(deepgram.received().size(), 3u);

    deepgram.answer([](const StandIn::Received &, httplib::Response &response) {
        response.set_content(json{{"access_token", "temp-deepgram"}}.dump(), "application/json");
    });
    const Reply withoutLifetime = post("/api/stt-token", json::object(), token);
    EXPECT_EQ(withoutLifetime.status, 200) << withoutLifetime.text;
    // When the vendor's answer has no expires_in, the server reports 30 seconds.
    EXPECT_EQ(withoutLifetime.body["expiresInSeconds"], 30) << "Deepgram's documented default";
}

TEST_P(SpeechTokens, FailuresAndLimits) {
    std::atomic<bool> released{false};
    auto settings = bothVendors();
    // The 1-second vendor timeout lets the "timeout" case fail quickly. The limit of six counts
    // the five failures below plus one success, so the seventh request is the one refused.
    settings["vendor-timeout-seconds"] = "1";
    settings["stt-requests-per-account"] = "6";
    startServer(settings);
    const std::string token = signIn("cleo@example.com");
    const struct {
        const char *name;
        StandIn::Handler vendor;
    } failures[] = {
        {"refusal",
         [](const StandIn::Received &, httplib::Response &r) {
             r.status = 401;
             r.set_content(R"({"error":"invalid key"})", "application/json");
         }},
        {"not JSON",
         [](const StandIn::Received &, httplib::Response &r) { r.set_content("<html>", "text/html"); }},
        {"lifetime of 5 seconds",
         [](const StandIn::Received &, httplib::Response &r) {
             // A 5-second key is too short-lived to be handed out, and the server answers it with
             // 502 like any other vendor failure.
             r.set_content(json{{"api_key", "k"}, {"expires_at", isoTime(5)}}.dump(), "application/json");
         }},
        {"no key",
         [](const StandIn::Received &, httplib::Response &r) {
             r.set_content(json{{"expires_at", isoTime(300)}}.dump(), "application/json");
         }},
        {"timeout",
         [&](const StandIn::Received &, httplib::Response &r) {
             Polling::waitFor([&] { return released.load(); }, 10.0);
             r.set_content(json{{"api_key", "late"}, {"expires_at", isoTime(300)}}.dump(),
                           "application/json");
         }},
    };
    for (const auto &failure : failures) {
        soniox.answer(failure.vendor);
        const Reply reply = post("/api/stt-token", json::object(), token);
        EXPECT_EQ(reply.status, 502) << failure.name;
        EXPECT_EQ(reply.body["error"], "stt_vendor_failed") << failure.name;
        // Even when the vendor's own error is passed back, the reply text must not contain the
        // master key.
        EXPECT_EQ(reply.text.find(kSonioxMaster), std::string::npos);
    }
    released = true;

    answerSoniox();
    EXPECT_EQ(post("/api/stt-token", json::object(), token).status, 200);
    // The requests so far are five failures and one success, which makes six. This seventh request
    // exceeds the limit.
    const Reply limited = post("/api/stt-token", json::object(), token);
    EXPECT_EQ(limited.status, 429) << "six requests per account and window";
    EXPECT_EQ(limited.body["error"], "rate_limited");
    // A fresh account has its own count, so its first request succeeds while cleo's is refused.
    EXPECT_EQ(post("/api/stt-token", json::object(), signIn("dan@example.com")).status, 200) << "per account";

    EXPECT_EQ(post("/api/stt-token", json::object(), "").status, 401);
    EXPECT_EQ(server().log().find(kSonioxMaster), std::string::npos);
}

TEST_P(SpeechTokens, UnavailableWithoutMasterKeys) {
    // Without any vendor settings, the server reports dictation as unavailable instead of trying a
    // vendor.
    startServer();
    const Reply reply = post("/api/stt-token", json::object(), signIn("eva@example.com"));
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, (json{{"error", "stt_unavailable"},
                                {"message", "Dictation isn't available on this server yet."}}));
}

// Every test of the suite runs twice, once with SQLite and once with PostgreSQL. databaseName
// gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Databases, SpeechTokens, ::testing::Values("sqlite", "postgresql"),
                         &ServerFixture::databaseName);

} // namespace
