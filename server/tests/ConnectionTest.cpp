// SPDX-License-Identifier: MIT
// How the real server holds up against clients that are slow, greedy or lying about who they are.
#include "DatabaseRoute.h"
#include "LockingSession.h"
#include "Polling.h"
#include "PostgresDatabase.h"
#include "RawConnection.h"
#include "SelfSignedCertificate.h"
#include "ServerFixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;

class Connections : public ServerFixture {
protected:
    // The reply to a request for the session probe from another client address.
    std::string probeFrom(const std::string &address, double seconds = 1.0) {
        RawConnection other(server().port(), address);
        other.send(RawConnection::get("/api/session"));
        return other.reply(seconds);
    }

    long residentKilobytes() {
        std::ifstream status("/proc/" + std::to_string(server().pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        }
        return -1;
    }
};

bool answered(const std::string &reply, const std::string &status) {
    return reply.rfind("HTTP/1.1 " + status, 0) == 0;
}

TEST_P(Connections, TricklingClientsNeitherStopServiceNorKeepTheirConnections) {
    startServer({{"header-timeout-seconds", "2"},
                 {"body-timeout-seconds", "2"},
                 {"connections-per-address", "1000"}});
    // Long enough (under the header size cap) that a fast machine does not reach its end in the loop below.
    const std::string slowRequest =
        "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(12000, 'a') + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> trickling;
    for (int i = 0; i < 500; ++i) {
        trickling.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(trickling.back()->connected());
    }
    // A byte on every connection per round, for longer than the header deadline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::size_t sent = 0;
    while (std::chrono::steady_clock::now() < until && sent + 4 < slowRequest.size()) {
        for (const auto &connection : trickling)
            connection->send(slowRequest.substr(sent, 1));
        ++sent;
        ASSERT_TRUE(answered(probeFrom("127.0.0.2"), "401")) << "after " << sent << " bytes";
    }
    for (const auto &connection : trickling)
        EXPECT_TRUE(connection->closedWithin(2.0)) << "a request's headers have an overall deadline";

    RawConnection stalledBody(server().port());
    stalledBody.send("POST /api/words HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: 50\r\n\r\n{\"words\":");
    EXPECT_TRUE(stalledBody.closedWithin(5.0)) << "and its body";
}

TEST_P(Connections, CapsOpenConnectionsPerAddress) {
    startServer({{"connections-per-address", "4"}});
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(server().port()));
        held.back()->send("GET /api/ses");
    }
    RawConnection fifth(server().port());
    EXPECT_TRUE(fifth.closedWithin(2.0));
    EXPECT_TRUE(answered(probeFrom("127.0.0.2"), "401")) << "other addresses are served";

    held.pop_back();
    EXPECT_TRUE(Polling::waitFor([&] { return answered(probeFrom("127.0.0.1"), "401"); }, 5.0))
        << "a closed connection frees its slot";
}

TEST_P(Connections, IdleKeptAliveConnectionsHoldNoWorker) {
    startServer({{"threads", "2"}});
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server().port()));
        idle.back()->send(RawConnection::get("/api/session"));
        ASSERT_TRUE(answered(idle.back()->reply(5.0), "401"));
    }
    EXPECT_TRUE(answered(probeFrom("127.0.0.2"), "401")) << "with two workers and ten idle connections";
}

TEST_P(Connections, BoundsRequestHeaders) {
    startServer();
    const struct {
        const char *name;
        std::string headers;
    } cases[] = {
        {"too many fields",
         [] {
             std::string many;
             for (int i = 0; i < 101; ++i)
                 many += "X-Field-" + std::to_string(i) + ": 1\r\n";
             return many;
         }()},
        {"too many bytes", "X-Large: " + std::string(20000, 'a') + "\r\n"},
    };
    for (const auto &bad : cases) {
        RawConnection connection(server().port());
        connection.send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bad.headers + "\r\n");
        const std::string reply = connection.reply(5.0);
        EXPECT_TRUE(answered(reply, "431")) << bad.name << ": " << reply.substr(0, 40);
        EXPECT_NE(reply.find("\"error\""), std::string::npos) << bad.name;
    }
    RawConnection fine(server().port());
    fine.send("GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\nX-Two: 2\r\n\r\n");
    EXPECT_TRUE(answered(fine.reply(5.0), "401"));

    // Floods of short header lines cost the server no lasting memory.
    const long before = residentKilobytes();
    std::string flood;
    for (int i = 0; i < 400000; ++i)
        flood += "A:1\r\n";
    for (int i = 0; i < 20; ++i) {
        RawConnection connection(server().port());
        connection.send("GET /api/session HTTP/1.1\r\n" + flood);
    }
    EXPECT_TRUE(answered(probeFrom("127.0.0.1", 5.0), "401"));
    EXPECT_LT(residentKilobytes() - before, 20 * 1024) << "kilobytes grown";
}

TEST_P(Connections, BelievesForwardedForOnlyFromTrustedProxies) {
    const auto codeRequest = [&](ServerProcess &process, const std::string &email,
                                 const std::string &forwardedFor) {
        RawConnection connection(process.port());
        const std::string body = json{{"email", email}}.dump();
        connection.send(
            "POST /api/email-request HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " + forwardedFor +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body);
        const std::string reply = connection.reply(10.0);
        return reply.substr(9, 3);
    };
    ServerProcess &direct = startServer({{"code-requests-per-client", "2"}});
    EXPECT_EQ(codeRequest(direct, "a1@example.com", "198.51.100.1"), "200");
    EXPECT_EQ(codeRequest(direct, "a2@example.com", "198.51.100.2"), "200");
    EXPECT_EQ(codeRequest(direct, "a3@example.com", "198.51.100.3"), "429")
        << "an untrusted peer cannot choose its address";

    ServerProcess &proxied =
        startServer({{"code-requests-per-client", "2"}, {"trusted-proxies", "192.0.2.9, 127.0.0.1"}});
    const struct {
        const char *forwardedFor;
        const char *email;
        const char *status;
    } steps[] = {
        {"198.51.100.1", "b1@example.com", "200"},
        {"198.51.100.1", "b2@example.com", "200"},
        {"198.51.100.1", "b3@example.com", "429"},
        {"198.51.100.2", "b4@example.com", "200"},
        {"198.51.100.2, 192.0.2.9", "b5@example.com", "200"},
        {"198.51.100.2 , 192.0.2.9", "b6@example.com", "429"},
        // The proxy appends the address it heard from: what the client wrote before it is not believed.
        {"198.51.100.3, 198.51.100.1", "b7@example.com", "429"},
        {"not-an-address", "b8@example.com", "200"},
        // A proxy that adds a header line of its own leaves the client's forged line first.
        {"198.51.100.4\r\nX-Forwarded-For: 198.51.100.1", "b9@example.com", "429"},
        {"198.51.100.4, 198.51.100.5\r\nX-Forwarded-For: 198.51.100.2, 192.0.2.9", "b10@example.com", "429"},
        {"::ffff:198.51.100.1", "b11@example.com", "429"},
        // IPv6 clients count by their /64.
        {"2001:db8:1:2::1", "c1@example.com", "200"},
        {"2001:db8:1:2::ffff", "c2@example.com", "200"},
        {"2001:db8:1:2:aaaa::1", "c3@example.com", "429"},
        {"2001:db8:1:3::1", "c4@example.com", "200"},
    };
    for (const auto &step : steps)
        EXPECT_EQ(codeRequest(proxied, step.email, step.forwardedFor), step.status) << step.forwardedFor;
}

TEST_P(Connections, AStopWaitsForNoClientThatHasNotSentItsRequest) {
    SelfSignedCertificate::write(folder() + "/cert.pem", folder() + "/key.pem");
    const std::map<std::string, std::string> tls = {{"tls-cert", folder() + "/cert.pem"},
                                                    {"tls-key", folder() + "/key.pem"}};
    const struct {
        const char *name;
        bool tls;
        // Sent before the client stalls.
        std::string sent;
        // What the client gets at the stop; empty for a connection closed without a reply.
        const char *reply;
    } cases[] = {
        // The interim reply shows that the server has the headers and reads the body.
        {"a body stalled after 5 of its 100 bytes", false,
         "POST /api/words HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Type: "
         "application/json\r\nContent-Length: 100\r\n\r\n",
         "HTTP/1.1 503"},
        {"a TLS connection without a ClientHello", true, "", ""},
    };
    for (const auto &row : cases) {
        std::map<std::string, std::string> settings = {{"header-timeout-seconds", "30"},
                                                       {"body-timeout-seconds", "30"}};
        if (row.tls)
            settings.insert(tls.begin(), tls.end());
        ServerProcess &process = startServer(settings);
        RawConnection client(process.port());
        client.send(row.sent);
        if (row.tls) {
            // Connections are taken in the order they came: once a later one is answered, the
            // server holds the client's.
            httplib::SSLClient later("127.0.0.1", process.port());
            later.enable_server_certificate_verification(false);
            const auto probe = later.Get("/api/session");
            ASSERT_TRUE(probe && probe->status == 401) << row.name;
        } else {
            ASSERT_EQ(client.reply(5.0).substr(0, 12), "HTTP/1.1 100") << row.name;
            client.send("{\"wor");
        }

        process.terminate();
        if (*row.reply) {
            const std::string reply = client.reply(5.0);
            EXPECT_EQ(reply.substr(0, 12), row.reply) << row.name;
            EXPECT_NE(reply.find("Retry-After: 5"), std::string::npos) << row.name << ": " << reply;
            EXPECT_NE(reply.find("\"error\":\"busy\""), std::string::npos) << row.name << ": " << reply;
        } else {
            EXPECT_TRUE(client.closedWithin(5.0)) << row.name;
        }
        // Not at the header or body timeout of 30 seconds, while the client still holds its connection.
        EXPECT_TRUE(process.endedWithin(5.0)) << row.name;
        EXPECT_EQ(process.stop(), 0) << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Connections, ::testing::Values("sqlite"), &ServerFixture::databaseName);

// Stops a process with SIGSTOP for as long as it lives, and lets it go on in every way out of a test.
class Frozen final {
public:
    // Never 0 or below: kill() would stop this test's whole process group.
    explicit Frozen(pid_t pid)
        : m_pid(pid) {
        EXPECT_GT(m_pid, 0);
        if (m_pid > 0) {
            EXPECT_EQ(kill(m_pid, SIGSTOP), 0);
        }
    }
    ~Frozen() {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
    }
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;

private:
    pid_t m_pid;
};

// A reply and when it came, counted from the request's start.
struct Timed {
    ServerFixture::Reply reply;
    double seconds = 0;
    std::chrono::steady_clock::time_point end;
};

// Sends `count` requests at once and returns their replies; `meanwhile` runs while they are under way.
std::vector<Timed> sendTogether(int count, const std::function<ServerFixture::Reply()> &send,
                                const std::function<void()> &meanwhile = {}) {
    std::vector<Timed> replies(static_cast<std::size_t>(count));
    std::vector<std::thread> requests;
    requests.reserve(replies.size());
    for (Timed &timed : replies) {
        requests.emplace_back([&] {
            const auto start = std::chrono::steady_clock::now();
            timed.reply = send();
            timed.end = std::chrono::steady_clock::now();
            timed.seconds = std::chrono::duration<double>(timed.end - start).count();
        });
    }
    if (meanwhile)
        meanwhile();
    for (std::thread &request : requests)
        request.join();
    return replies;
}

// The busy reply within a timeout of 2 seconds and a margin.
void expectBusyInTime(const Timed &timed, const std::string &what) {
    EXPECT_EQ(timed.reply.status, 503) << what;
    EXPECT_EQ(timed.reply.body,
              (json{{"error", "busy"}, {"message", "The server is busy. Please try again in a moment."}}))
        << what;
    EXPECT_EQ(timed.reply.retryAfter, "5") << what;
    EXPECT_LT(timed.seconds, 3.5) << what << ": the timeout is 2 seconds in all";
}

class DatabaseConnections : public ServerFixture {
protected:
    // The process that serves the server's one connection, once it is the only one on the test's
    // database besides the asking one.
    pid_t serverBackend() {
        const std::string others = " FROM pg_stat_activity WHERE datname = current_database() AND "
                                   "backend_type = 'client backend' AND pid <> pg_backend_pid()";
        EXPECT_TRUE(Polling::waitFor([&] { return operatorNumber("SELECT COUNT(*)" + others) == 1; }));
        return static_cast<pid_t>(operatorNumber("SELECT MIN(pid)" + others));
    }
};

TEST_P(DatabaseConnections, ConnectionsThePostgresServerEndedAreReplaced) {
    startServer({{"database-connections", "4"}});
    const std::string token = signIn("ulla@example.com");
    const auto probeTogether = [&](int count) {
        int failed = 0;
        for (const Timed &probe : sendTogether(count, [&] { return get("/api/session", token); }))
            failed += probe.reply.status != 200 ? 1 : 0;
        return failed;
    };
    ASSERT_EQ(probeTogether(16), 0);
    // What a restart does to every open connection, here only to those of the test's database.
    operatorSql("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                "current_database() AND pid <> pg_backend_pid()");
    ASSERT_TRUE(Polling::waitFor([&] {
        return operatorNumber("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()") ==
               1;
    }));
    EXPECT_EQ(get("/api/session", token).status, 200);
    EXPECT_EQ(probeTogether(16), 0);
    EXPECT_EQ(post("/api/email-request", {{"email", "ulla@example.com"}}).status, 200) << "and writes";
}

TEST_P(DatabaseConnections, ADatabaseAwayHoldsRequestsOnlyForTheTimeout) {
    DatabaseRoute route(databaseUrl());
    ASSERT_FALSE(route.url().empty());
    startServer(
        {{"database", route.url()}, {"database-connections", "1"}, {"database-timeout-seconds", "2"}});
    const std::string token = signIn("vera@example.com");
    enum class Away { frozenBackend, frozenHost, stoppedCluster };
    const struct {
        const char *name;
        Away away;
        const char *method;
        const char *path;
        std::string body;
        int together;
    } cases[] = {
        // Frozen like a stopped database host: the backend can neither run out the statement timeout
        // nor act on a cancel.
        {"a statement on a frozen backend", Away::frozenBackend, "GET", "/api/session", {}, 1},
        // A transaction fails as well rather than running again: a database that stopped answering
        // would hold the new attempt too.
        {"a transaction on a frozen backend", Away::frozenBackend, "POST", "/api/email-request",
         json{{"email", "vera@example.com"}}.dump(), 1},
        // Most wait for the one connection, or for a new one to open: their waits count.
        {"many requests, the database host frozen", Away::frozenHost, "GET", "/api/session", {}, 12},
        {"a refused connection, the cluster stopped", Away::stoppedCluster, "GET", "/api/session", {}, 3},
    };
    for (const auto &row : cases) {
        const auto send = [&] {
            return on(server(), row.method, row.path, row.body, "application/json", token);
        };
        {
            std::optional<Frozen> backend;
            if (row.away == Away::frozenBackend)
                backend.emplace(serverBackend());
            else
                ASSERT_TRUE(route.set(row.away == Away::frozenHost ? DatabaseRoute::State::frozen
                                                                   : DatabaseRoute::State::refused))
                    << route.problem();
            const auto replies = sendTogether(row.together, send);
            for (std::size_t i = 0; i < replies.size(); ++i)
                expectBusyInTime(replies[i], std::string(row.name) + ", request " + std::to_string(i));
            ASSERT_TRUE(route.set(DatabaseRoute::State::open)) << route.problem();
        }
        EXPECT_EQ(send().status, 200) << row.name << ", then on a new connection";
    }

    // Every connection is taken, here the one by a request that came later and waits on a locked table,
    // when a request that has spent most of its time needs one again: its wait ends at its own deadline,
    // before the later request's. The request's first transaction waits at a gate of the test's.
    operatorSql("CREATE FUNCTION gate() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN PERFORM pg_advisory_xact_lock_shared(55); RETURN NEW; END $$");
    operatorSql("CREATE TRIGGER gate BEFORE INSERT ON rate_events FOR EACH ROW EXECUTE FUNCTION gate()");
    LockingSession gate(databaseUrl(), {"SELECT pg_advisory_xact_lock(55)"});
    LockingSession sessionsLocked(databaseUrl(), {"LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE"});
    ASSERT_TRUE(gate.holds() && sessionsLocked.holds()) << gate.problem() << sessionsLocked.problem();
    const auto atTheGateFor = [&](const char *seconds) {
        return Polling::waitFor([&] {
            return operatorNumber(
                       "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                       "wait_event = 'advisory' AND clock_timestamp() - query_start > interval '" +
                       std::string(seconds) + " seconds'") == 1;
        });
    };
    std::vector<Timed> later;
    const auto spent = sendTogether(
        1,
        [&] {
            return post("/api/email-request", {{"email", "wren@example.com"}});
        },
        [&] {
            ASSERT_TRUE(atTheGateFor("0.8"));
            later = sendTogether(
                1, [&] { return get("/api/session", token); },
                [&] {
                    // The later request waits for the connection meanwhile, and gets it from the gate.
                    EXPECT_TRUE(atTheGateFor("1.6"));
                    gate.release();
                });
        });
    ASSERT_EQ(later.size(), 1u);
    expectBusyInTime(spent[0], "a request that had spent most of its time, every connection taken");
    expectBusyInTime(later[0], "the later request on the locked table");
    EXPECT_GT(std::chrono::duration<double>(later[0].end - spent[0].end).count(), 0.0)
        << "seconds from the reply to the request that had spent its time to the later one's: its wait for a "
           "connection must end at its own deadline";
}

TEST_P(DatabaseConnections, MigrationsAtStartTakeAsLongAsTheyNeed) {
    // Each step takes longer than a request may wait, as one that rewrites a large table would.
    operatorSql("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    operatorSql("CREATE FUNCTION slow_step() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN PERFORM pg_sleep(1.5); RETURN NEW; END $$");
    operatorSql("CREATE TRIGGER slow_step BEFORE INSERT ON schema_migrations FOR EACH ROW EXECUTE FUNCTION "
                "slow_step()");
    ServerProcess &process = startServer({{"database-timeout-seconds", "1"}});
    ASSERT_TRUE(process.started());
    EXPECT_NE(process.log().find("database migration 1 of "), std::string::npos)
        << "the log says what runs: " << process.log();
    EXPECT_FALSE(signIn("wim@example.com").empty()) << "on the whole schema";
}

TEST_P(DatabaseConnections, AStopDuringTheStartEndsItWithinItsBound) {
    enum class Wait { lock, longStep };
    const struct {
        const char *name;
        Wait wait;
        // Counts 1 once the server waits there.
        const char *waiting;
    } cases[] = {
        {"the migrations' lock, held by another instance", Wait::lock,
         "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND database = "
         "(SELECT oid FROM pg_database WHERE datname = current_database())"},
        {"a step that takes long, its first statements run", Wait::longStep,
         "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event = "
         "'PgSleep'"},
    };
    operatorSql("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    operatorSql("CREATE FUNCTION slow_step() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN PERFORM pg_sleep(20); RETURN NEW; END $$");
    for (const auto &row : cases) {
        std::unique_ptr<PostgresDatabase> otherInstance;
        if (row.wait == Wait::lock) {
            otherInstance = std::make_unique<PostgresDatabase>(databaseUrl(), std::chrono::seconds(10),
                                                               std::chrono::steady_clock::now() +
                                                                   std::chrono::seconds(10));
            otherInstance->begin();
            otherInstance->startMigration();
        } else {
            operatorSql("CREATE TRIGGER slow_step BEFORE INSERT ON schema_migrations FOR EACH ROW EXECUTE "
                        "FUNCTION slow_step()");
        }
        ServerProcess process(folder() + "/stopped" + std::to_string(row.wait == Wait::lock),
                              {{"database", databaseUrl()}, {"stop-timeout-seconds", "3"}}, {},
                              ServerProcess::Await::nothing);
        ASSERT_TRUE(Polling::waitFor([&] { return operatorNumber(row.waiting) == 1; }, 20.0))
            << row.name << ": " << process.log();
        process.terminate();
        EXPECT_TRUE(process.endedWithin(3.0 + 2.0)) << row.name << ": stop-timeout-seconds 3 and a margin";
        EXPECT_EQ(operatorNumber("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'accounts'"), 0)
            << row.name << ": nothing of the migration applied";
        // Let go before the wait for the exit, should the process still wait for the lock.
        otherInstance.reset();
        EXPECT_EQ(process.stop(), 128 + SIGTERM) << row.name << ": " << process.log();
        EXPECT_NE(process.log().find("quillora-server stopped during its start"), std::string::npos)
            << row.name << ": " << process.log();
        if (row.wait == Wait::longStep)
            operatorSql("DROP TRIGGER slow_step ON schema_migrations");
    }
    ServerProcess &later = startServer();
    ASSERT_TRUE(later.started()) << later.log();
    EXPECT_FALSE(signIn("xia@example.com").empty()) << "on the whole schema";
}

TEST_P(DatabaseConnections, GivesUpOnADatabaseThatNeverAnswers) {
    // Takes connections and never speaks, like a host behind a dead route.
    const auto silentDatabase = [](int &silent) {
        silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(silent, 16), 0);
        getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length);
        return "postgresql://quillora@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/quillora";
    };
    int silent = -1;
    ServerProcess process(folder() + "/silent", {{"database", silentDatabase(silent)}});
    EXPECT_FALSE(process.started());
    EXPECT_EQ(process.stop(), 2) << "the start fails after the connect timeout instead of waiting for ever";
    EXPECT_NE(process.log().find("timeout expired"), std::string::npos) << process.log();
    close(silent);

    // A stop while it connects ends the start at stop-timeout-seconds, before the connect timeout.
    ServerProcess stopped(folder() + "/stopped",
                          {{"database", silentDatabase(silent)},
                           {"database-timeout-seconds", "60"},
                           {"stop-timeout-seconds", "2"}},
                          {}, ServerProcess::Await::nothing);
    pollfd connecting{silent, POLLIN, 0};
    ASSERT_EQ(poll(&connecting, 1, 20000), 1) << "the server connects";
    const int connection = accept(silent, nullptr, nullptr);
    stopped.terminate();
    EXPECT_TRUE(stopped.endedWithin(2.0 + 2.0)) << "stop-timeout-seconds 2 and a margin";
    EXPECT_EQ(stopped.stop(), 128 + SIGTERM) << stopped.log();
    EXPECT_NE(stopped.log().find("quillora-server stopped during its start"), std::string::npos)
        << stopped.log();
    close(connection);
    close(silent);
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseConnections, ::testing::Values("postgresql"),
                         &ServerFixture::databaseName);

class LockedDatabase : public ServerFixture {};

// Another client of the database holds a lock that the requests need: each request's time runs out in
// SQLite's wait for the write lock or its turn among the server's writers, or at PostgreSQL's own
// statement_timeout, which the server sets to the same bound.
TEST_P(LockedDatabase, HoldsRequestsOnlyForTheTimeout) {
    ServerProcess &process =
        startServer({{"database-timeout-seconds", "2"}, {"code-requests-per-address", "100"}});
    const std::string token = signIn("xia@example.com");
    const struct {
        const char *database;
        const char *name;
        std::vector<std::string> lock;
        const char *method;
        const char *path;
        std::string body;
        int together;
    } cases[] = {
        // As a backup, the sqlite3 shell or a second instance on the same file would: the transaction
        // begins IMMEDIATE, which takes the write lock.
        {"sqlite",
         "writes, another process holding the write lock",
         {},
         "POST",
         "/api/email-request",
         json{{"email", "xia@example.com"}}.dump(),
         4},
        {"postgresql",
         "reads of a locked table",
         {"LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE"},
         "GET",
         "/api/session",
         {},
         12},
        {"postgresql",
         "transactions on a locked table",
         {"LOCK TABLE rate_buckets IN ACCESS EXCLUSIVE MODE"},
         "POST",
         "/api/words",
         json{{"words", 3},
              {"activity",
               {{"id", "6B29FC40-CA47-1067-B31D-00DD01066201"},
                {"occurredAt", isoTime(0)},
                {"platform", "macos"},
                {"mode", "composer"},
                {"appVersion", "1.4 (57)"},
                {"audioMs", 3200},
                {"processingMs", 850},
                {"outcome", "completed"}}}}
             .dump(),
         10},
    };
    const auto waitingOnLocks = [&] {
        return operatorNumber("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                              "wait_event_type = 'Lock'");
    };
    for (const auto &row : cases) {
        if (GetParam() != row.database)
            continue;
        const auto send = [&] {
            return on(server(), row.method, row.path, row.body, "application/json", token);
        };
        // On a warmed pool.
        for (const Timed &timed : sendTogether(row.together, send))
            EXPECT_EQ(timed.reply.status, 200) << row.name << ", before the lock: " << timed.reply.text;
        {
            LockingSession lock(operatorUrl(), row.lock);
            ASSERT_TRUE(lock.holds()) << lock.problem();
            const auto replies = sendTogether(row.together, send, [&] {
                if (GetParam() != "postgresql")
                    return;
                // The server is held still until the database has ended the statements, so that the
                // database's cancel ends each of them, not the server's own wait: on a busy machine it
                // often comes first.
                EXPECT_TRUE(Polling::waitFor([&] { return waitingOnLocks() == row.together; }));
                const Frozen frozen(process.pid());
                EXPECT_TRUE(Polling::waitFor([&] { return waitingOnLocks() == 0; }));
            });
            for (std::size_t i = 0; i < replies.size(); ++i)
                expectBusyInTime(replies[i], std::string(row.name) + ", request " + std::to_string(i));
        }
        EXPECT_EQ(send().status, 200) << row.name << ", once the lock went";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, LockedDatabase, ::testing::Values("sqlite", "postgresql"),
                         &ServerFixture::databaseName);

} // namespace
