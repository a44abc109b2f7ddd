// SPDX-License-Identifier: MIT
#include "HttpServer.h"

#include "HttpConnection.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Raises the descriptor limit to its ceiling and leaves room for the database, vendors and files.
std::size_t connectionCeiling() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur > 256 ? static_cast<std::size_t>(limit.rlim_cur) - 128 : 128;
}

// Requests that may wait for a thread of an outside pool: enough for a burst of quick calls, too few
// for a queue to build up behind a service that holds every thread.
std::size_t waitingPlaces(std::size_t threads) {
    return threads / 4;
}

// Reading and writing is light work: a thread per core the server may use, at most four.
unsigned ioThreads() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return static_cast<unsigned>(std::clamp(count, 1, 4));
}

} // namespace

class HttpServer::Listener final {
public:
    Listener(const HttpRouter &router, const Options &options)
        : m_addresses(options.trustedProxies)
        , m_slots(options.connectionsPerAddress, connectionCeiling())
        , m_open([this] { asio::post(m_io, [this] { m_serving.reset(); }); })
        , m_workers(options.workers, BoundedPool::kUnbounded)
        , m_signIn(options.signInWorkers, waitingPlaces(options.signInWorkers))
        , m_outside(options.outsideWorkers, waitingPlaces(options.outsideWorkers))
        , m_shared{router,
                   m_addresses,
                   m_slots,
                   m_open,
                   m_workers,
                   m_signIn,
                   m_outside,
                   options.headerTimeout,
                   options.bodyTimeout,
                   options.largestBody}
        , m_acceptor(asio::make_strand(m_io))
        , m_retry(m_acceptor.get_executor()) {
        if (options.tlsCert.empty())
            return;
        m_tls.emplace(asio::ssl::context::tls_server);
        m_tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        // TLS 1.2 only with forward secrecy and AEAD ciphers; TLS 1.3 keeps OpenSSL's suites, all such.
        SSL_CTX_set_cipher_list(m_tls->native_handle(),
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
        m_tls->use_certificate_chain_file(options.tlsCert);
        m_tls->use_private_key_file(options.tlsKey, asio::ssl::context::pem);
    }

    ~Listener() {
        // Handlers still running finish before the connections they answer go.
        m_workers.join();
        m_signIn.join();
        m_outside.join();
    }

    bool tls() const { return m_tls.has_value(); }

    int bind(const std::string &host, int port) {
        beast::error_code error;
        tcp::resolver resolver(m_io);
        const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, error);
        if (error || endpoints.empty())
            return -1;
        const tcp::endpoint endpoint = *endpoints.begin();
        m_acceptor.open(endpoint.protocol(), error);
        if (!error)
            m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            m_acceptor.bind(endpoint, error);
        if (!error)
            m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        return error ? -1 : m_acceptor.local_endpoint().port();
    }

    // Until stop() and then until every connection has gone.
    void run() {
        m_serving.emplace(m_io.get_executor());
        accept();
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < ioThreads(); ++i)
            threads.emplace_back([this] { m_io.run(); });
        m_io.run();
        for (std::thread &thread : threads)
            thread.join();
    }

    void stop() {
        asio::post(m_acceptor.get_executor(), [this] {
            beast::error_code ignored;
            m_acceptor.close(ignored);
            m_retry.cancel();
            m_open.stop();
            m_workers.close();
            m_signIn.close();
            m_outside.close();
        });
    }

private:
    void accept() {
        m_acceptor.async_accept(asio::make_strand(m_io), [this](beast::error_code error, tcp::socket socket) {
            if (!m_acceptor.is_open())
                return; // stopped
            if (!error) {
                admit(std::move(socket));
            } else if (error == asio::error::no_descriptors) {
                // Out of descriptors: wait for connections to end instead of spinning.
                m_retry.expires_after(std::chrono::milliseconds(100));
                m_retry.async_wait([this](beast::error_code waited) {
                    if (!waited)
                        accept();
                });
                return;
            }
            accept();
        });
    }

    // A connection over the limits is closed at once, before it costs more than its socket.
    void admit(tcp::socket socket) {
        beast::error_code error;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error)
            return;
        // On a dual-stack socket IPv4 clients arrive as ::ffff:a.b.c.d; they are counted and trusted
        // by their IPv4 address.
        const asio::ip::address from = peer.address();
        const std::string address =
            from.is_v6() && from.to_v6().is_v4_mapped()
                ? asio::ip::make_address_v4(asio::ip::v4_mapped, from.to_v6()).to_string()
                : from.to_string();
        if (!m_slots.take(address, m_addresses.trusted(address)))
            return;
        socket.set_option(tcp::no_delay(true), error);
        if (m_tls) {
            using Stream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<HttpConnection<Stream>>(Stream(std::move(socket), *m_tls), m_shared, address)
                ->start();
        } else {
            std::make_shared<HttpConnection<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                                m_shared, address)
                ->start();
        }
    }

    ClientAddress m_addresses;
    ConnectionSlots m_slots;
    OpenConnections m_open;
    BoundedPool m_workers;
    BoundedPool m_signIn;
    BoundedPool m_outside;
    HttpConnectionShared m_shared;
    std::optional<asio::ssl::context> m_tls;
    asio::io_context m_io;
    // Keeps the I/O threads running while no connection is open, until the stop has drained them all.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_serving;
    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
};

HttpServer::HttpServer(const Options &options)
    : m_listener(std::make_unique<Listener>(m_router, options)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::tls() const {
    return m_listener->tls();
}

int HttpServer::bind(const std::string &host, int port) {
    return m_listener->bind(host, port);
}

void HttpServer::run() {
    m_listener->run();
}

void HttpServer::stop() {
    m_listener->stop();
}
