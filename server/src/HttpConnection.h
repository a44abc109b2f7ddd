// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedPool.h"
#include "ClientAddress.h"
#include "ConnectionSlots.h"
#include "HttpRouter.h"
#include "OpenConnections.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// What every connection shares with its server.
struct HttpConnectionShared {
    const HttpRouter &router;
    const ClientAddress &addresses;
    ConnectionSlots &slots;
    OpenConnections &open;
    BoundedPool &workers;
    // Run the handlers of routes that wait on outside services: sign-in, and the others.
    BoundedPool &signIn;
    BoundedPool &outside;
    std::chrono::seconds headerTimeout;
    std::chrono::seconds bodyTimeout;
    std::size_t largestBody;
};

// One client connection. Reading and writing never block a thread: a slow client only holds its
// socket, and only until the deadline of the request it is sending. A complete request is handed to
// the worker pool (or, when its route waits on an outside service, to the sign-in or outside threads,
// which turn it away as busy when they are full), whose handlers may block on the database or a vendor.
// Once the server stops, a connection in its TLS handshake or waiting for a request is closed, one still
// receiving a request's body gets the busy reply (it would get it anyway once the body is complete), and
// one with a request in flight is closed after its reply.
template <class Stream>
class HttpConnection final : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    static constexpr std::size_t kHeaderBytes = 16 * 1024;
    static constexpr std::size_t kHeaderCount = 100;

    HttpConnection(Stream stream, HttpConnectionShared &shared, std::string peer)
        : m_stream(std::move(stream))
        , m_shared(shared)
        , m_peer(std::move(peer)) {}
    ~HttpConnection() {
        m_shared.open.remove(m_ticket);
        m_shared.slots.release(m_peer);
    }
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    void start() {
        m_ticket = m_shared.open.add([weak = this->weak_from_this()] {
            if (const auto self = weak.lock())
                boost::asio::post(self->m_stream.get_executor(), [self] { self->endRead(); });
        });
        if (m_ticket == 0)
            return;
        if constexpr (kTls) {
            m_reading = Reading::handshake;
            lowest().expires_after(m_shared.headerTimeout);
            m_stream.async_handshake(boost::asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](boost::beast::error_code error) {
                                         self->m_reading = Reading::nothing;
                                         if (!error)
                                             self->readHeader();
                                     });
        } else {
            readHeader();
        }
    }

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Reply = boost::beast::http::response<boost::beast::http::string_body>;
    static constexpr bool kTls = !std::is_same_v<Stream, boost::beast::tcp_stream>;
    static constexpr std::chrono::seconds kWriteTimeout{15};
    static constexpr std::chrono::seconds kLingerTimeout{2};

    // What the client still has to send before a handler can run, for a stop.
    enum class Reading { nothing, handshake, header, body };

    boost::beast::tcp_stream &lowest() { return boost::beast::get_lowest_layer(m_stream); }

    // The deadline covers waiting on an idle keep-alive connection and the whole header.
    void readHeader() {
        if (m_shared.open.stopping())
            return;
        m_reading = Reading::header;
        m_parser.emplace();
        m_parser->header_limit(kHeaderBytes);
        m_parser->body_limit(m_shared.largestBody);
        lowest().expires_after(m_shared.headerTimeout);
        boost::beast::http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
                self->m_reading = Reading::nothing;
                self->onHeader(error);
            });
    }

    // The server stops: what the client has yet to send is not waited for (see readBody()).
    void endRead() {
        if (m_reading != Reading::nothing)
            lowest().cancel();
    }

    void onHeader(boost::beast::error_code error) {
        if (error)
            return refuse(error);
        const auto &fields = m_parser->get();
        if (static_cast<std::size_t>(std::distance(fields.begin(), fields.end())) > kHeaderCount)
            return reply(m_shared.router.refusal(431), false);
        if (!boost::beast::iequals(fields[boost::beast::http::field::expect], "100-continue"))
            return readBody();
        auto proceed = std::make_shared<boost::beast::http::response<boost::beast::http::empty_body>>(
            boost::beast::http::status::continue_, 11);
        lowest().expires_after(kWriteTimeout);
        boost::beast::http::async_write(
            m_stream, *proceed,
            [self = this->shared_from_this(), proceed](boost::beast::error_code error, std::size_t) {
                if (!error)
                    self->readBody();
            });
    }

    // The body timeout covers the whole body, however it trickles in.
    void readBody() {
        lowest().expires_after(m_shared.bodyTimeout);
        readBodyPart();
    }

    // Once the server stops, a body still to come is not read: the request gets the busy reply, which
    // it would get from the closed thread pools anyway. Read part by part, so that a part that arrived
    // just as the stop cancelled the reads (its completion already queued, nothing left to cancel) is
    // followed by no further read.
    void readBodyPart() {
        if (m_shared.open.stopping())
            return reply(m_shared.router.refusal(503), false);
        if (m_parser->is_done())
            return dispatch();
        m_reading = Reading::body;
        boost::beast::http::async_read_some(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
                self->m_reading = Reading::nothing;
                if (error == boost::asio::error::operation_aborted && self->m_shared.open.stopping())
                    return self->reply(self->m_shared.router.refusal(503), false);
                if (error)
                    return self->refuse(error);
                if (self->m_parser->is_done())
                    return self->dispatch();
                self->readBodyPart();
            });
    }

    // A request that cannot be read whole: refused when malformed, dropped when the peer went.
    void refuse(boost::beast::error_code error) {
        namespace http = boost::beast::http;
        if (error == http::error::header_limit)
            reply(m_shared.router.refusal(431), false);
        else if (error == http::error::body_limit)
            reply(m_shared.router.refusal(413), false);
        else if (error.category() == http::make_error_code(http::error::bad_target).category() &&
                 error != http::error::end_of_stream && error != http::error::partial_message)
            reply(m_shared.router.refusal(400), false);
    }

    void dispatch() {
        auto message = m_parser->release();
        HttpRequest request;
        request.method = std::string(message.method_string());
        const std::string target(message.target());
        request.path = target.substr(0, target.find('?'));
        for (const auto &field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        request.clientAddress = m_shared.addresses.trusted(m_peer)
                                    ? m_shared.addresses.of(m_peer, request.joinedHeader("X-Forwarded-For"))
                                    : m_peer;
        m_keepAlive = message.keep_alive();
        const HttpRouter::Threads threads = m_shared.router.threadsFor(request);
        BoundedPool &pool = threads == HttpRouter::Threads::workers  ? m_shared.workers
                            : threads == HttpRouter::Threads::signIn ? m_shared.signIn
                                                                     : m_shared.outside;
        pool.post([self = this->shared_from_this(), request = std::move(request)](bool admitted) {
            self->send(admitted ? self->m_shared.router.answer(request)
                                : self->m_shared.router.refusal(request, 503));
        });
    }

    // From a handler's thread: the reply is written on the connection's own executor.
    void send(HttpResponse response) {
        boost::asio::post(m_stream.get_executor(),
                          [self = this->shared_from_this(), response = std::move(response)]() mutable {
                              self->reply(std::move(response), self->m_keepAlive);
                          });
    }

    // Keep-alive only while workers and slots are to spare, otherwise an idle connection makes room, and
    // never once the server stops.
    void reply(HttpResponse response, bool keepAlive) {
        keepAlive = keepAlive && !m_shared.workers.saturated() && !m_shared.slots.crowded() &&
                    !m_shared.open.stopping();
        auto message = std::make_shared<Reply>(static_cast<boost::beast::http::status>(response.status), 11);
        if (!response.contentType.empty())
            message->set(boost::beast::http::field::content_type, response.contentType);
        for (const auto &[name, value] : response.headers)
            message->set(name, value);
        message->body() = std::move(response.body);
        message->keep_alive(keepAlive);
        message->prepare_payload();
        lowest().expires_after(kWriteTimeout);
        boost::beast::http::async_write(m_stream, *message,
                                        [self = this->shared_from_this(), message,
                                         keepAlive](boost::beast::error_code error, std::size_t) {
                                            if (error)
                                                return;
                                            if (keepAlive)
                                                self->readHeader();
                                            else
                                                self->close();
                                        });
    }

    // Reads what the client still sends for a while, so that the reply is not lost to a reset.
    void close() {
        lowest().expires_after(kLingerTimeout);
        if constexpr (kTls) {
            m_stream.async_shutdown([self = this->shared_from_this()](boost::beast::error_code) {});
        } else {
            boost::beast::error_code ignored;
            lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        lowest().async_read_some(
            boost::asio::buffer(m_scratch),
            [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
                if (!error)
                    self->drain();
            });
    }

    Stream m_stream;
    HttpConnectionShared &m_shared;
    const std::string m_peer;
    boost::beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::uint64_t m_ticket = 0;
    Reading m_reading = Reading::nothing;
    bool m_keepAlive = false;
    char m_scratch[4096];
};
