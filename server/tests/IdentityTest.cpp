// SPDX-License-Identifier: MIT
// The identity endpoints of the real server: the e-mail road, the Google road, sessions, limits.
#include "Crypto.h"
#include "Polling.h"
#include "SelfSignedCertificate.h"
#include "ServerFixture.h"
#include "SmtpStandIn.h"
#include "StandIn.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sys/stat.h>
#include <thread>

namespace {

using json = nlohmann::json;

// Listed in google-client-ids and used as the aud claim, so claims built below match the
// configured client.
const char *const kClientId = "1234-desktop.apps.googleusercontent.com";

// Joins the base64url of a header, the claims and a fixed signature text with dots, the three-part
// shape of a JWT.
std::string idToken(const json &claims) {
    return Crypto::base64UrlEncode(R"({"alg":"RS256","kid":"k"})") + "." +
           Crypto::base64UrlEncode(claims.dump()) + "." + Crypto::base64UrlEncode("signature");
}

// exp is one hour after the test machine's real time at the call.
json googleClaims(const std::string &subject, const std::string &email) {
    return {{"iss", "https://accounts.google.com"},
            {"aud", kClientId},
            {"sub", subject},
            {"email", email},
            {"email_verified", true},
            {"exp", std::time(nullptr) + 3600}};
}

// The default code and verifier are the values GoogleRoad expects to see forwarded in the token
// exchange form.
json googleBody(const std::string &code = "4/0AbC-dEf_gh") {
    return {{"provider", "google"},
            {"code", code},
            {"verifier", "vErIfIeR-0123456789_abcdefghijklmnopqrstuvwxyz~."},
            {"redirectUri", "app.quillora.mac:/oauth2redirect"},
            {"agreedToTerms", "true"},
            {"consentVersion", "2026-07-13"},
            {"device", ServerFixture::device()}};
}

// Keeps only the permission bits; a failed stat() leaves info zeroed and gives 0.
mode_t modeOf(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Whether a TLS handshake with the server succeeds when the client offers at most `version` and,
// for TLS 1.2, only `ciphers`.
bool handshakes(int port, int version, const char *ciphers) {
    // Security level 0 keeps the client's own OpenSSL policy from refusing old versions or weak
    // suites, so any refusal comes from the server. The cipher list governs TLS 1.2 and below
    // only.
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(context, version);
    SSL_CTX_set_security_level(context, 0);
    if (ciphers)
        SSL_CTX_set_cipher_list(context, ciphers);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    bool done = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0) {
        SSL *ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // SSL_connect() returns 1 only for a completed handshake.
        done = SSL_connect(ssl) == 1;
        SSL_free(ssl);
    }
    close(fd);
    SSL_CTX_free(context);
    return done;
}

class Identity : public ServerFixture {};

TEST_P(Identity, EmailRoadSignsInProbesAndLogsOut) {
    startServer();
    // The address is sent with spaces and capitals. Verifying with other capitals below shows it
    // is trimmed and lowercased.
    const Reply requested = post("/api/email-request", {{"email", "  Alice@Example.COM "}});
    EXPECT_EQ(requested.status, 200);
    EXPECT_EQ(requested.body, json::object());

    const auto files = mailFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(modeOf(files[0]), 0600u);
    EXPECT_EQ(modeOf(server().dataDir() + "/mail"), 0700u);
    EXPECT_EQ(modeOf(server().dataDir() + "/signing.key"), 0600u);
    const std::string code = latestCode();
    ASSERT_EQ(code.size(), 6u);

    // Picks a code that differs from the real one, whatever the real one is.
    const std::string wrongCode = code == "000000" ? "111111" : "000000";
    const Reply wrong = post("/api/email-verify", verifyBody("alice@example.com", wrongCode));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body,
              (json{{"error", "invalid_code"}, {"message", "That code is incorrect or has expired."}}));

    const Reply verified = post("/api/email-verify", verifyBody("ALICE@example.com", code));
    ASSERT_EQ(verified.status, 200) << verified.text;
    EXPECT_EQ(verified.body["email"], "alice@example.com");
    const std::string token = verified.body["token"];
    const json payload = tokenPayload(token);
    ASSERT_TRUE(payload.is_object());
    EXPECT_TRUE(payload["sub"].is_string());
    // 36 characters is the length of a UUID in text form.
    EXPECT_EQ(payload["sub"].get<std::string>().size(), 36u);
    EXPECT_TRUE(payload["sid"].is_string());
    EXPECT_TRUE(payload["iat"].is_number_integer());

    EXPECT_EQ(post("/api/email-verify", verifyBody("alice@example.com", code)).status, 401)
        << "a code works once";

    const Reply probe = get("/api/session", token);
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.body, (json{{"email", "alice@example.com"}}));
    EXPECT_EQ(remove("/api/session", token).status, 200);
    EXPECT_EQ(get("/api/session", token).status, 401);
    EXPECT_EQ(remove("/api/session", token).status, 401);

    // A second sign-in of the address finds the same account.
    EXPECT_EQ(tokenPayload(signIn("alice@example.com"))["sub"], payload["sub"]);

    // Nothing secret reaches the log: no code, no token, no address.
    const std::string log = server().log();
    EXPECT_NE(log.find("POST /api/email-verify 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(code), std::string::npos);
    // The token's last part, after the final dot, is its signature.
    EXPECT_EQ(log.find(token.substr(token.rfind('.') + 1)), std::string::npos);
    EXPECT_EQ(log.find("alice"), std::string::npos);
    EXPECT_EQ(server().stop(), 0) << "SIGTERM ends the server cleanly";
}

TEST_P(Identity, CodeRules) {
    startServer();
    const std::string email = "bob@example.com";

    // Five wrong tries void the code, even for the right one afterwards.
    post("/api/email-request", {{"email", email}});
    // Five wrong guesses use up this code, so the real code is refused afterwards too.
    std::string code = latestCode();
    const std::string wrongCode = code == "999999" ? "888888" : "999999";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/api/email-verify", verifyBody(email, wrongCode)).status, 401);
    EXPECT_EQ(post("/api/email-verify", verifyBody(email, code)).status, 401);

    // A new request replaces the earlier code.
    post("/api/email-request", {{"email", email}});
    const std::string first = latestCode();
    post("/api/email-request", {{"email", email}});
    const std::string second = latestCode();
    // Two requests can draw the same code by chance; only a first code that differs can be checked
    // as replaced.
    if (first != second) {
        EXPECT_EQ(post("/api/email-verify", verifyBody(email, first)).status, 401);
    }

    // That was the sixth wrong code of the day: the next try waits a minute.
    moveClock(60);

    // Refused consent stores nothing and leaves the code usable.
    for (const json &agreed : {json(true), json("false"), json(nullptr)}) {
        json body = verifyBody(email, second);
        body["agreedToTerms"] = agreed;
        const Reply refused = post("/api/email-verify", body);
        EXPECT_EQ(refused.status, 400) << agreed;
        EXPECT_EQ(refused.body["error"], "consent_required");
    }
    // The consent refusals neither used up the code nor counted it as wrong, so it still signs in.
    EXPECT_EQ(post("/api/email-verify", verifyBody(email, second)).status, 200);
}

TEST_P(Identity, WrongCodesCountPerAddressOverADay) {
    // A one-hour code lifetime keeps the code from step 6 alive through the 900 seconds of waiting
    // that follow it.
    startServer({{"code-lifetime-seconds", "3600"}});
    const std::string email = "una@example.com";
    enum class Try { wrong, right };
    // Traced: failures 6 to 9 lock the address for 1, 2, 4 and 8 minutes, and a 429 adds no
    // failure. Step 7 is locked. Step 9, 60 s after failure 7, is still locked. Step 10, at 120 s,
    // passes the 2-minute lock. Waits of 240 and 480 s clear the next two locks. After the tenth
    // failure even the right code is refused until a day has passed.
    const struct Step {
        std::int64_t wait;
        bool newCode;
        Try guess;
        int status;
        const char *message;
    } steps[] = {
        {0, true, Try::wrong, 401, nullptr}, // failures 1 to 5: one code's worth, no waiting
        {0, false, Try::wrong, 401, nullptr},
        {0, false, Try::wrong, 401, nullptr},
        {0, false, Try::wrong, 401, nullptr},
        {0, false, Try::wrong, 401, nullptr},
        // A new code brings no new guesses.
        {0, true, Try::wrong, 401, nullptr},
        {0, false, Try::right, 429, "Too many requests. Please try again in 1 minute."},
        {60, false, Try::wrong, 401, nullptr},
        {60, false, Try::wrong, 429, "Too many requests. Please try again in 1 minute."},
        {60, false, Try::wrong, 401, nullptr},
        {240, false, Try::wrong, 401, nullptr},
        {480, false, Try::wrong, 401, nullptr}, // the tenth: the day's cap
        {960, true, Try::right, 429, nullptr},
        {86400, true, Try::right, 200, nullptr},
    };
    std::string code;
    int number = 0;
    for (const Step &step : steps) {
        ++number;
        moveClock(step.wait);
        if (step.newCode) {
            ASSERT_EQ(post("/api/email-request", {{"email", email}}).status, 200) << "step " << number;
            code = latestCode();
        }
        // A right guess is the mailed code; a wrong one is 000000, or 111111 when the code is
        // 000000.
        const std::string guess = step.guess == Try::right ? code : code == "000000" ? "111111" : "000000";
        const Reply reply = post("/api/email-verify", verifyBody(email, guess));
        EXPECT_EQ(reply.status, step.status) << "step " << number;
        if (step.status == 429) {
            EXPECT_EQ(reply.body["error"], "rate_limited") << "step " << number;
        }
        if (step.message) {
            EXPECT_EQ(reply.body["message"], step.message) << "step " << number;
        }
    }
}

TEST_P(Identity, SimultaneousGuessesAreCountedBeforeTheyAreCompared) {
    // Sixteen guessers send one wrong code together. With a high daily cap, all sixteen get 401,
    // but only the code's five tries are stored as compared. With a cap of 3, three are compared
    // and the other thirteen are rate limited.
    const struct {
        const char *failuresPerDay;
        long refused;
        long locked;
        std::int64_t failuresStored;
    } cases[] = {
        {"1000", 16, 0, 5}, // the code's own five tries
        {"3", 3, 13, 3},    // the address's daily cap
    };
    int run = 0;
    for (const auto &c : cases) {
        // One data folder, so that the mail of every server is where latestCode() looks.
        ServerProcess &process = startServer({{"code-failures-per-address", c.failuresPerDay}},
                                             run == 0 ? std::string() : server().dataDir());
        // A new address per run, vic0 then vic1, keeps each run's failure counts apart.
        const std::string email = "vic" + std::to_string(run++) + "@example.com";
        ASSERT_EQ(
            on(process, "POST", "/api/email-request", json{{"email", email}}.dump(), "application/json", {})
                .status,
            200);
        const std::string code = latestCode();
        const std::string wrong = code == "000000" ? "111111" : "000000";
        std::vector<int> statuses(16);
        // The latch holds every thread until all sixteen have arrived, so the requests overlap.
        std::latch start(16);
        std::vector<std::thread> guessers;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            guessers.emplace_back([&, i] {
                start.arrive_and_wait();
                statuses[i] = on(process, "POST", "/api/email-verify", verifyBody(email, wrong).dump(),
                                 "application/json", {})
                                  .status;
            });
        }
        for (std::thread &guesser : guessers)
            guesser.join();
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), c.refused) << c.failuresPerDay;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), c.locked) << c.failuresPerDay;
        EXPECT_EQ(operatorNumber("SELECT failures FROM code_failures WHERE email = '" + email + "'"),
                  c.failuresStored)
            << "wrong codes compared";
        // After the burst, the failures have spent either the code or the address, so the right
        // code fails too.
        EXPECT_NE(
            on(process, "POST", "/api/email-verify", verifyBody(email, code).dump(), "application/json", {})
                .status,
            200)
            << "the right code after them";
    }
}

TEST_P(Identity, RefusedRequestsStoreNothingAndSpentRowsArePurged) {
    // With two requests per client, every later request from this client is refused.
    startServer({{"code-requests-per-client", "2"}});
    EXPECT_EQ(post("/api/email-request", {{"email", "wes1@example.com"}}).status, 200);
    EXPECT_EQ(post("/api/email-request", {{"email", "wes2@example.com"}}).status, 200);
    const std::string code = latestCode();
    EXPECT_EQ(
        post("/api/email-verify", verifyBody("wes2@example.com", code == "000000" ? "111111" : "000000"))
            .status,
        401);
    // Row counts before the refused requests, compared with the counts after them.
    const std::int64_t buckets = operatorNumber("SELECT COUNT(*) FROM rate_buckets");
    const std::int64_t events = operatorNumber("SELECT COUNT(*) FROM rate_events");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(post("/api/email-request", {{"email", "new" + std::to_string(i) + "@example.com"}}).status,
                  429);
    }
    EXPECT_EQ(operatorNumber("SELECT COUNT(*) FROM rate_buckets"), buckets)
        << "refused requests add no bucket";
    EXPECT_EQ(operatorNumber("SELECT COUNT(*) FROM rate_events"), events);

    // Counted requests of a thousand clients over a minute: 60,000 (bucket, second) pairs, all for the
    // one pass after the clock moves.
    operatorSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                "INSERT INTO rate_events (bucket, at) SELECT 'old-' || (i % 1000), i / 1000 FROM n");
    const char *const tables[] = {"rate_buckets", "rate_events", "login_codes", "code_failures"};
    const auto rowsLeft = [&] {
        std::int64_t rows = 0;
        for (const char *table : tables)
            rows += operatorNumber(std::string("SELECT COUNT(*) FROM ") + table);
        return rows;
    };
    // Beyond the 60,000 inserted rows: i runs from 1 to 60000 into bucket old-(i mod 1000) at
    // second i/1000 in integer division, so i=1 is old-1 at 0 and i=60000 is old-0 at 60.
    EXPECT_GT(rowsLeft(), 60000);
    moveClock(86400 + 1);
    // A day and a second later every row of the four tables is spent, and the purge is given up to
    // 60 seconds.
    EXPECT_TRUE(Polling::waitFor([&] { return rowsLeft() == 0; }, 60.0)) << rowsLeft() << " rows left";
    EXPECT_EQ(server().log().find("error:"), std::string::npos) << server().log();
}

TEST_P(Identity, CodesExpireAfterTheirLifetime) {
    startServer();
    post("/api/email-request", {{"email", "carol@example.com"}});
    const std::string carolsCode = latestCode();
    post("/api/email-request", {{"email", "cyd@example.com"}});
    const std::string cydsCode = latestCode();
    // Carol's code is the older one. Cyd's still works 595 seconds on, and Carol's fails 605
    // seconds on, so a code lasts at least 595 and under 605 seconds here.
    moveClock(595);
    EXPECT_EQ(post("/api/email-verify", verifyBody("cyd@example.com", cydsCode)).status, 200);
    moveClock(10);
    const Reply reply = post("/api/email-verify", verifyBody("carol@example.com", carolsCode));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body["error"], "invalid_code");
}

TEST_P(Identity, SessionsEndAfterHalfAYearUnused) {
    startServer();
    const std::string used = signIn("cora@example.com");
    const std::string unused = signIn("cleo@example.com", "7a2d3c9f-4e5b-4a6c-8d7e-1f2a3b4c5d6e");
    // Using the session at day 170 restarts its idle time. At day 190 the used session has been
    // idle 20 days and lives, while the unused one has been idle 190 days and ends.
    moveClock(170 * 86400);
    EXPECT_EQ(get("/api/session", used).status, 200) << "use keeps a session";
    moveClock(20 * 86400);
    EXPECT_EQ(get("/api/session", used).status, 200);
    EXPECT_EQ(get("/api/session", unused).status, 401);
}

TEST_P(Identity, GoogleRoad) {
    StandIn google;
    startServer({{"google-token-url", google.url() + "/token"},
                 {"google-client-ids", std::string(kClientId) + ",other-client"},
                 {"google-client-secret", "client-secret-value"}});
    const std::string existing = signIn("dora@example.com");

    // Google reports the address with capitals; it still matches dora's account created through
    // e-mail.
    google.answer([](const StandIn::Received &, httplib::Response &response) {
        response.set_content(
            json{{"access_token", "at"}, {"id_token", idToken(googleClaims("g-1", "Dora@Example.com"))}}
                .dump(),
            "application/json");
    });
    const Reply reply = post("/api/auth", googleBody());
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(reply.body["email"], "dora@example.com");
    EXPECT_EQ(tokenPayload(reply.body["token"])["sub"], tokenPayload(existing)["sub"])
        << "linked to the account";
    EXPECT_EQ(get("/api/session", reply.body["token"]).status, 200);

    const auto received = google.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/token");
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The exchange is a form post carrying the code, the verifier, the redirect URI, and the
    // configured client ID and secret.
    EXPECT_EQ(received[0].form, (std::map<std::string, std::string>{
                                    {"code", "4/0AbC-dEf_gh"},
                                    {"code_verifier", "vErIfIeR-0123456789_abcdefghijklmnopqrstuvwxyz~."},
                                    {"redirect_uri", "app.quillora.mac:/oauth2redirect"},
                                    {"client_id", kClientId},
                                    {"client_secret", "client-secret-value"},
                                    {"grant_type", "authorization_code"}}));

    // The subject stays linked even when its address changes at Google.
    google.answer([](const StandIn::Received &, httplib::Response &response) {
        response.set_content(json{{"id_token", idToken(googleClaims("g-1", "dora.new@example.com"))}}.dump(),
                             "application/json");
    });
    EXPECT_EQ(post("/api/auth", googleBody()).body["email"], "dora@example.com");
}

TEST_P(Identity, GoogleRefusals) {
    StandIn google;
    // No client secret is configured here, which the check after the loop relies on.
    startServer({{"google-token-url", google.url() + "/token"}, {"google-client-ids", kClientId}});
    struct Case {
        const char *name;
        int googleStatus;
        json claims;
        int status;
        const char *error;
    };
    // Each variant spoils one claim of otherwise valid claims.
    json wrongAudience = googleClaims("g-2", "eve@example.com");
    wrongAudience["aud"] = "someone-else";
    json wrongIssuer = googleClaims("g-2", "eve@example.com");
    wrongIssuer["iss"] = "https://evil.example.com";
    json expired = googleClaims("g-2", "eve@example.com");
    expired["exp"] = std::time(nullptr) - 10;
    json unverified = googleClaims("g-2", "eve@example.com");
    unverified["email_verified"] = false;
    json noEmail = googleClaims("g-2", "eve@example.com");
    noEmail.erase("email");
    const Case cases[] = {
        {"Google refuses the code", 400, googleClaims("g-2", "eve@example.com"), 401, "google_refused"},
        {"Google fails", 503, googleClaims("g-2", "eve@example.com"), 502, "google_unreachable"},
        {"wrong audience", 200, wrongAudience, 401, "google_refused"},
        {"wrong issuer", 200, wrongIssuer, 401, "google_refused"},
        {"expired", 200, expired, 401, "google_refused"},
        {"address not verified", 200, unverified, 401, "email_unverified"},
        {"no address", 200, noEmail, 401, "google_refused"},
    };
    for (const Case &c : cases) {
        // The handler is replaced before each case and reads c by reference, which stays alive
        // until the request below returns.
        google.answer([&](const StandIn::Received &, httplib::Response &response) {
            response.status = c.googleStatus;
            response.set_content(c.googleStatus == 200 ? json{{"id_token", idToken(c.claims)}}.dump()
                                                       : R"({"error":"invalid_grant"})",
                                 "application/json");
        });
        const Reply reply = post("/api/auth", googleBody());
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body["error"], c.error) << c.name;
        EXPECT_TRUE(reply.body["message"].is_string()) << c.name;
    }
    EXPECT_EQ(google.received()[0].form.count("client_secret"), 0u) << "no secret configured, none sent";

    // The test expects the exchange with this address to fail and be reported as 502, the same
    // status as Google's 503.
    ServerProcess &unreachable =
        startServer({{"google-token-url", "http://127.0.0.1:9/token"}, {"google-client-ids", kClientId}});
    EXPECT_EQ(on(unreachable, "POST", "/api/auth", googleBody().dump(), "application/json", {}).status, 502);
}

TEST_P(Identity, GoogleSignInIsLimitedPerClient) {
    StandIn google;
    google.answer([](const StandIn::Received &, httplib::Response &response) {
        response.set_content(json{{"id_token", idToken(googleClaims("g-3", "gil@example.com"))}}.dump(),
                             "application/json");
    });
    startServer({{"google-token-url", google.url() + "/token"},
                 {"google-client-ids", kClientId},
                 {"auth-requests-per-client", "2"}});
    // Two sign-ins per client are allowed; the third is refused before any code exchange.
    EXPECT_EQ(post("/api/auth", googleBody()).status, 200);
    EXPECT_EQ(post("/api/auth", googleBody()).status, 200);
    const Reply refused = post("/api/auth", googleBody());
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"], "rate_limited");
    EXPECT_EQ(google.received().size(), 2u) << "a refused request does not reach Google";
}

TEST_P(Identity, OneDevicePerPlatform) {
    startServer();
    const std::string email = "frank@example.com";
    // Sessions are kept per account and platform. A second device on the same platform replaces
    // the first, and the same device signing in again replaces its own session.
    const std::string first = signIn(email, "11111111-1111-4111-8111-111111111111", "macos");
    const std::string second = signIn(email, "22222222-2222-4222-8222-222222222222", "macos");
    EXPECT_EQ(get("/api/session", first).status, 401)
        << "another device of the platform ends the older session";
    EXPECT_EQ(get("/api/session", second).status, 200);

    const std::string otherPlatform = signIn(email, "33333333-3333-4333-8333-333333333333", "linux");
    EXPECT_EQ(get("/api/session", second).status, 200) << "platforms are independent";
    EXPECT_EQ(get("/api/session", otherPlatform).status, 200);

    const std::string again = signIn(email, "22222222-2222-4222-8222-222222222222", "macos");
    EXPECT_EQ(get("/api/session", second).status, 401) << "a device's new sign-in replaces its own session";
    EXPECT_EQ(get("/api/session", again).status, 200);

    const std::string otherAccount =
        signIn("grace@example.com", "22222222-2222-4222-8222-222222222222", "macos");
    EXPECT_EQ(get("/api/session", again).status, 200) << "accounts are independent";
    EXPECT_EQ(get("/api/session", otherAccount).status, 200);
}

TEST_P(Identity, RequestLimits) {
    // Five requests pass per address, and the per-client cap is 7. The refused sixth request for
    // heidi is not counted, so ivan and judy are the sixth and seventh counted and mallory the
    // eighth.
    startServer({{"code-requests-per-client", "7"}});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/api/email-request", {{"email", "heidi@example.com"}}).status, 200);
    // The address differs only in capitals, so it counts as heidi's.
    const Reply perAddress = post("/api/email-request", {{"email", "HEIDI@example.com"}});
    EXPECT_EQ(perAddress.status, 429);
    EXPECT_EQ(perAddress.body["error"], "rate_limited");
    EXPECT_EQ(perAddress.body["message"], "Too many requests. Please try again in 60 minutes.");
    EXPECT_EQ(mailFiles().size(), 5u);

    EXPECT_EQ(post("/api/email-request", {{"email", "ivan@example.com"}}).status, 200);
    EXPECT_EQ(post("/api/email-request", {{"email", "judy@example.com"}}).status, 200);
    EXPECT_EQ(post("/api/email-request", {{"email", "mallory@example.com"}}).status, 429)
        << "per client address";
}

TEST_P(Identity, TamperedTokensAreRefused) {
    startServer();
    const std::string token = signIn("ken@example.com");
    const auto first = token.find('.');
    const auto last = token.rfind('.');
    json forged = tokenPayload(token);
    forged["sub"] = "00000000-0000-4000-8000-000000000000";
    std::string flipped = token;
    // Changes one character inside the signature, two past its first character.
    flipped[last + 3] = flipped[last + 3] == 'A' ? 'B' : 'A';
    // The cases are: header and payload only; the first four signature characters; one changed
    // character; a new payload with the old signature; and texts that are not tokens at all.
    const std::string cases[] = {
        token.substr(0, last),     // truncated
        token.substr(0, last + 5), // cut signature
        flipped,                   // altered signature
        token.substr(0, first + 1) + Crypto::base64UrlEncode(forged.dump()) +
            token.substr(last), // forged payload
        "not-a-token",
        "a.b.c",
        std::string(5000, 'x'),
    };
    for (const std::string &bad : cases) {
        const Reply reply = get("/api/session", bad);
        EXPECT_EQ(reply.status, 401) << bad;
        EXPECT_EQ(reply.body["error"], "unauthorized");
    }
    EXPECT_EQ(get("/api/session", {}).status, 401) << "no Authorization header";
    EXPECT_EQ(remove("/api/session", "a.b.c").status, 401);
    EXPECT_EQ(get("/api/session", token).status, 200) << "the real token still works";
}

TEST_P(Identity, BadInputIsRefusedAndStoresNothing) {
    StandIn google;
    startServer({{"google-token-url", google.url()}, {"google-client-ids", kClientId}});
    const std::string injection = "x'; DROP TABLE accounts; --";
    const std::string longText(10000, 'a');
    struct Case {
        const char *path;
        std::string body;
        const char *contentType;
        int status;
    };
    // Broken JSON, wrong types, a missing field, a wrong content type, bad addresses and bytes
    // that are not UTF-8 give 400; the largest texts give 413.
    std::vector<Case> cases = {
        {"/api/email-request", "{", "application/json", 400},
        {"/api/email-request", "[]", "application/json", 400},
        {"/api/email-request", R"({"email":5})", "application/json", 400},
        {"/api/email-request", "{}", "application/json", 400},
        {"/api/email-request", R"({"email":"a@example.com"})", "text/plain", 400},
        {"/api/email-request", json{{"email", injection + "@example.com"}}.dump(), "application/json", 400},
        {"/api/email-request", json{{"email", "a@" + injection}}.dump(), "application/json", 400},
        {"/api/email-request", json{{"email", longText + "@example.com"}}.dump(), "application/json", 400},
        {"/api/email-request", json{{"email", std::string(70000, 'a')}}.dump(), "application/json", 413},
        {"/api/email-request", std::string(300000, ' '), "application/json", 413},
        {"/api/email-request", "\"\xff\xfe\"", "application/json", 400},
    };
    // Starts from a valid verify body and spoils one part of it.
    const auto verifyWith = [](const std::function<void(json &)> &change) {
        json body = verifyBody("a@example.com", "123456");
        change(body);
        return body.dump();
    };
    const std::vector<std::function<void(json &)>> verifyChanges = {
        [&](json &b) { b["code"] = injection; },
        [&](json &b) { b["code"] = 123456; },
        [&](json &b) { b["consentVersion"] = injection; },
        [&](json &b) { b["consentVersion"] = longText; },
        [&](json &b) { b["device"] = "Mac"; },
        [&](json &b) { b.erase("device"); },
        [&](json &b) { b["device"]["id"] = injection; },
        [&](json &b) { b["device"]["platform"] = injection; },
        [&](json &b) { b["device"]["name"] = injection; },
        [&](json &b) { b["device"]["name"] = longText; },
        [&](json &b) { b["device"]["id"] = json::array(); },
        [&](json &b) { b["email"] = injection; },
    };
    for (const auto &change : verifyChanges)
        cases.push_back({"/api/email-verify", verifyWith(change), "application/json", 400});
    const std::vector<std::pair<const char *, json>> googleChanges = {
        {"provider", "github"},        {"code", injection}, {"verifier", injection},
        {"redirectUri", injection},    {"code", longText},  {"code", 17},
        {"consentVersion", injection},
    };
    // Each change spoils one field of an otherwise valid Google body.
    for (const auto &[key, value] : googleChanges) {
        json body = googleBody();
        body[key] = value;
        cases.push_back({"/api/auth", body.dump(), "application/json", 400});
    }

    // Every refusal still has the JSON shape with error and message strings.
    for (const Case &c : cases) {
        const Reply reply = postRaw(c.path, c.body, c.contentType);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body.substr(0, 120);
        EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string() &&
                    reply.body["message"].is_string())
            << c.path << " " << c.body.substr(0, 120) << " -> " << reply.text;
    }
    // Nothing was mailed, and Google was never called.
    EXPECT_TRUE(mailFiles().empty());
    EXPECT_TRUE(google.received().empty());
    // The server is up and its tables are intact.
    EXPECT_FALSE(signIn("a@example.com").empty());
}

TEST_P(Identity, KeysAndPages) {
    ServerProcess &first = startServer();
    const std::string token = signIn("leo@example.com");
    std::ifstream key(first.dataDir() + "/signing.key", std::ios::binary);
    // The generated signing key file holds 32 bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(key), {}).size(), 32u);

    // The key file survives a restart, and so does the session.
    first.stop();
    // A restart on the same data folder reads the same key file.
    ServerProcess &restarted = startServer({}, first.dataDir());
    EXPECT_EQ(on(restarted, "GET", "/api/session", {}, {}, token).status, 200);
    restarted.stop();

    // Another key (from the settings) does not accept the token.
    ServerProcess &rekeyed = startServer({{"signing-key", std::string(40, 'k')}}, first.dataDir());
    EXPECT_EQ(on(rekeyed, "GET", "/api/session", {}, {}, token).status, 401);

    const Reply terms = on(rekeyed, "GET", "/terms", {}, {}, {});
    EXPECT_EQ(terms.status, 200);
    EXPECT_NE(terms.text.find("Terms"), std::string::npos);
    // The file is written after the server started and is still served as written.
    std::ofstream(first.dataDir() + "/privacy.html") << "<p>Our own privacy page</p>";
    EXPECT_EQ(on(rekeyed, "GET", "/privacy", {}, {}, {}).text, "<p>Our own privacy page</p>");
}

TEST_P(Identity, SettingsComeFromArgumentsEnvironmentAndConfigFile) {
    // The file sets 4 per address and 2 per client. The environment then sets 1 per address, and
    // the command line sets 3 per client.
    std::ofstream(folder() + "/server.conf")
        << "# limits\ncode-requests-per-address = 4\ncode-requests-per-client=2\n";
    chmod((folder() + "/server.conf").c_str(),
          0644); // whatever the umask: a file others may change is refused
    setenv("QUILLORA_SERVER_CONFIG", (folder() + "/server.conf").c_str(), 1);
    setenv("QUILLORA_SERVER_CODE_REQUESTS_PER_ADDRESS", "1", 1);
    ServerProcess &configured = startServer({{"code-requests-per-client", "3"}});
    // Unset right after the start, so servers started later in this process do not inherit them.
    unsetenv("QUILLORA_SERVER_CONFIG");
    unsetenv("QUILLORA_SERVER_CODE_REQUESTS_PER_ADDRESS");
    const auto request = [&](const std::string &email) {
        return on(configured, "POST", "/api/email-request", json{{"email", email}}.dump(), "application/json",
                  {})
            .status;
    };
    // q1 passes and then meets the per-address limit of 1. q2 and q3 bring the counted requests to
    // 3, the per-client limit, so q4 is refused; the refused q1 is not counted.
    EXPECT_EQ(request("q1@example.com"), 200);
    EXPECT_EQ(request("q1@example.com"), 429) << "the environment beats the file";
    EXPECT_EQ(request("q2@example.com"), 200);
    EXPECT_EQ(request("q3@example.com"), 200) << "the command line beats the file";
    EXPECT_EQ(request("q4@example.com"), 429);

    // Each of these settings alone stops the server with exit status 2 and an error line.
    const std::map<std::string, std::string> refused[] = {
        {{"no-such-setting", "1"}},
        {{"signing-key", "short"}},
        {{"tls-cert", folder() + "/server.conf"}},
        {{"smtp-url", "http://mail.example.com"}},
        {{"llm-timeout-seconds", "65"}},
        {{"stt-default-provider", "soniox"}},
    };
    int attempt = 0;
    for (const auto &settings : refused) {
        ServerProcess bad(folder() + "/bad" + std::to_string(attempt++), settings);
        EXPECT_FALSE(bad.started()) << settings.begin()->first;
        EXPECT_EQ(bad.stop(), 2) << settings.begin()->first;
        EXPECT_NE(bad.log().find("error: "), std::string::npos) << settings.begin()->first;
    }
}

TEST_P(Identity, SendsCodesThroughSmtp) {
    SmtpStandIn smtp;
    startServer({{"smtp-url", smtp.url()},
                 {"smtp-user", "mailer"},
                 {"smtp-password", "smtp-secret-password"},
                 {"smtp-from", "login@quillora.test"}});
    EXPECT_EQ(post("/api/email-request", {{"email", "Olga@Example.com"}}).status, 200);
    const auto commands = smtp.commands();
    const auto has = [&](const std::string &command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    EXPECT_TRUE(has("MAIL FROM:<login@quillora.test>"));
    EXPECT_TRUE(has("RCPT TO:<olga@example.com>"));
    EXPECT_TRUE(has("AUTH PLAIN AG1haWxlcgBzbXRwLXNlY3JldC1wYXNzd29yZA=="))
        << "base64 of NUL mailer NUL smtp-secret-password";
    ASSERT_EQ(smtp.messages().size(), 1u);
    const std::string message = smtp.messages()[0];
    EXPECT_NE(message.find("To: olga@example.com"), std::string::npos) << message;
    EXPECT_NE(message.find("From: Quillora <login@quillora.test>"), std::string::npos) << message;
    // The code is taken as the six characters after "code is ".
    const std::size_t at = message.find("code is ");
    ASSERT_NE(at, std::string::npos) << message;
    const std::string code = message.substr(at + 8, 6);
    EXPECT_TRUE(mailFiles().empty()) << "no mail files with SMTP";
    EXPECT_EQ(post("/api/email-verify", verifyBody("olga@example.com", code)).status, 200);
    EXPECT_EQ(server().log().find("smtp-secret-password"), std::string::npos);

    SmtpStandIn refusing(true);
    ServerProcess &failing =
        startServer({{"smtp-url", refusing.url()}, {"smtp-from", "login@quillora.test"}});
    const Reply reply = on(failing, "POST", "/api/email-request", json{{"email", "pat@example.com"}}.dump(),
                           "application/json", {});
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(reply.body["error"], "mail_failed");
}

TEST_P(Identity, SpeaksTlsWithCertificateAndKey) {
    SelfSignedCertificate::write(folder() + "/cert.pem", folder() + "/key.pem");
    ServerProcess &tls =
        startServer({{"tls-cert", folder() + "/cert.pem"}, {"tls-key", folder() + "/key.pem"}});
    ASSERT_TRUE(tls.started());
    EXPECT_NE(tls.log().find("listening on https://"), std::string::npos);

    httplib::SSLClient client("127.0.0.1", tls.port());
    client.enable_server_certificate_verification(false);
    const auto reply = client.Get("/api/session");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_FALSE(tls.client()->Get("/api/session")) << "no plain HTTP on the TLS port";

    // With an RSA key TLS 1.2 could also be spoken without forward secrecy or with CBC; neither is.
    SelfSignedCertificate::write(folder() + "/rsa-cert.pem", folder() + "/rsa-key.pem", true);
    ServerProcess &rsa =
        startServer({{"tls-cert", folder() + "/rsa-cert.pem"}, {"tls-key", folder() + "/rsa-key.pem"}});
    // For TLS 1.2 only ECDHE with GCM or ChaCha20-Poly1305 is accepted; static RSA key exchange,
    // CBC, DHE and TLS 1.1 are refused.
    const struct {
        int version;
        const char *ciphers;
        bool accepted;
    } offers[] = {
        {TLS1_3_VERSION, nullptr, true},
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
        {TLS1_2_VERSION, "AES128-GCM-SHA256", false},
        {TLS1_2_VERSION, "AES256-SHA256", false},
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
        {TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256", false},
        {TLS1_1_VERSION, "ALL", false},
    };
    for (const auto &offer : offers)
        EXPECT_EQ(handshakes(rsa.port(), offer.version, offer.ciphers), offer.accepted)
            << std::hex << offer.version << " " << (offer.ciphers ? offer.ciphers : "");
}

TEST_P(Identity, SecretsStayOffTheCommandLine) {
    const std::string help = ServerProcess::helpText();
    EXPECT_NE(help.find("go in the config file,\nreadable by the server's user only"), std::string::npos)
        << help;

    const std::string config = folder() + "/secret.conf";
    std::ofstream(config) << "llm-api-key = llm-secret-in-a-file\n";
    std::ofstream(folder() + "/plain.conf") << "code-requests-per-client = 3\n";
    // A file holding a secret must not be readable by others (advice chmod 600). Any file others
    // can write is refused (advice chmod go-w). A file without secrets may be world-readable.
    const struct {
        std::string path;
        mode_t mode;
        const char *refusal; // the advice of the one-line reason; none when the server starts
    } files[] = {
        {config, 0644, "chmod 600"},
        {config, 0640, "chmod 600"},
        {config, 0600, nullptr},
        {config, 0620, "chmod go-w"},
        {folder() + "/plain.conf", 0644, nullptr},
        {folder() + "/plain.conf", 0664, "chmod go-w"},
        {folder() + "/plain.conf", 0602, "chmod go-w"},
    };
    int attempt = 0;
    for (const auto &file : files) {
        chmod(file.path.c_str(), file.mode);
        ServerProcess process(folder() + "/conf" + std::to_string(attempt++), {{"config", file.path}});
        EXPECT_EQ(process.started(), !file.refusal) << file.path << " " << std::oct << file.mode;
        if (file.refusal) {
            // The reason ends with the advice, the file's path and a closing parenthesis.
            EXPECT_NE(process.log().find(std::string(file.refusal) + " " + file.path + ")\n"),
                      std::string::npos)
                << process.log();
        }
        EXPECT_EQ(process.log().find("llm-secret-in-a-file"), std::string::npos);
    }
    // A secret given as an argument draws a warning, and its value is never written to the log.
    ServerProcess onCommandLine(folder() + "/argument", {{"llm-api-key", "llm-secret-argument"}});
    EXPECT_NE(onCommandLine.log().find("warning: --llm-api-key on the command line"), std::string::npos)
        << onCommandLine.log();
    EXPECT_EQ(onCommandLine.log().find("llm-secret-argument"), std::string::npos);
}

// Every TEST_P runs once on SQLite and once on PostgreSQL, with test names taken from
// databaseName.
INSTANTIATE_TEST_SUITE_P(Databases, Identity, ::testing::Values("sqlite", "postgresql"),
                         &ServerFixture::databaseName);

} // namespace
