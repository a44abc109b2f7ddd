// SPDX-License-Identifier: MIT
#include "DatabaseRoute.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

// Parses the URL with libpq, so any connection string it accepts works here. When parsing, the
// eventfd or the first listen fails, it returns early with m_url empty and no thread, and set()
// then returns at once.
DatabaseRoute::DatabaseRoute(const std::string &url) {
    char *problem = nullptr;
    PQconninfoOption *options = PQconninfoParse(url.c_str(), &problem);
    // The parse error text is freed unread; only a null result is acted on.
    PQfreemem(problem);
    if (!options)
        return;
    std::map<std::string, std::string> values;
    // The option array ends at an entry with a null keyword. Options the URL left unset have a
    // null val and are skipped, so count() below finds only given ones.
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val)
            values[option->keyword] = option->val;
    }
    PQconninfoFree(options);
    // An absent host or port falls back to /var/run/postgresql and 5432.
    const std::string host = values.count("host") ? values["host"] : "/var/run/postgresql";
    m_port = values.count("port") ? values["port"] : "5432";
    // A host starting with a slash is a socket directory: for /tmp and port 5433 the cluster is
    // reached at /tmp/.s.PGSQL.5433.
    if (host.front() == '/')
        m_socketPath = host + "/.s.PGSQL." + m_port;
    else
        m_host = host;
    // Writing to this eventfd wakes serve() out of poll() when the wanted state changes or the
    // route is ending.
    m_wake = eventfd(0, EFD_CLOEXEC);
    // m_routePort is still 0 here, so the kernel picks a free loopback port and listenAgain()
    // records it for every later listen.
    if (m_wake < 0 || !listenAgain())
        return;
    // The same user and database as the given URL, reached over TCP through the route's loopback
    // port.
    m_url = "postgresql://" + values["user"] + "@127.0.0.1:" + std::to_string(m_routePort) + "/" +
            values["dbname"];
    m_thread = std::thread([this] { serve(); });
}

DatabaseRoute::~DatabaseRoute() {
    // m_ending is set under the mutex before the wake, so serve() returns on its next pass.
    // Joining before cut() keeps the thread from using descriptors while they are closed.
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        const std::uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    cut();
    if (m_wake >= 0)
        close(m_wake);
}

// Blocks until serve() has applied the state and notified m_changed. The eventfd write makes
// poll() return even when no socket is ready.
bool DatabaseRoute::set(State state) {
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_mutex);
    m_wanted = state;
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    // The predicate also covers a notification that came before this thread started waiting, and
    // spurious wakeups.
    m_changed.wait(lock, [&] { return m_state == state; });
    return m_problem.empty();
}

std::string DatabaseRoute::problem() const {
    const std::lock_guard lock(m_mutex);
    return m_problem;
}

// The same port each time, so that the server's URL stays right.
bool DatabaseRoute::listenAgain() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // SO_REUSEADDR lets the port be bound again right after cut() closed it, while its old
    // connections may still be in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(m_routePort));
    socklen_t length = sizeof address;
    // getsockname() reads back the port the kernel chose on the first call, when m_routePort was
    // 0.
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // errno is kept across close(), so serve() can report the bind or listen error through
        // strerror().
        const int error = errno;
        close(m_listener);
        m_listener = -1; // poll() passes over it
        errno = error;
        return false;
    }
    m_routePort = ntohs(address.sin_port);
    return true;
}

void DatabaseRoute::serve() {
    for (;;) {
        State state;
        {
            const std::lock_guard lock(m_mutex);
            if (m_ending)
                return;
            // Work is done only on a change. Entering refused cuts everything. Leaving refused
            // listens again. Moving between open and frozen keeps the connections as they are.
            if (m_wanted != m_state) {
                if (m_wanted == State::refused)
                    cut();
                else if (m_state == State::refused && !listenAgain())
                    m_problem = "the route cannot listen on 127.0.0.1:" + std::to_string(m_routePort) +
                                " again: " + std::strerror(errno);
                // The state moves even when listening again failed, so the waiting set() returns
                // and reports m_problem instead of blocking for good.
                m_state = m_wanted;
                m_changed.notify_all();
            }
            // The state is copied so that the polling below runs without the lock held.
            state = m_state;
        }
        // Frozen, only a change of state is looked for: what the sides sent waits in their sockets.
        std::vector<pollfd> watched{{m_wake, POLLIN, 0}};
        // Layout of watched: index 0 is the eventfd, 1 is the listener, then each connection's
        // client at 2+2i and its cluster at 3+2i.
        if (state == State::open) {
            watched.push_back({m_listener, POLLIN, 0});
            for (const auto &[client, cluster] : m_connections) {
                watched.push_back({client, POLLIN, 0});
                watched.push_back({cluster, POLLIN, 0});
            }
        }
        // With no timeout, poll() waits until something is ready; a failure such as an interrupted
        // call just restarts the loop.
        if (poll(watched.data(), watched.size(), -1) <= 0)
            continue;
        // A wake comes first. Reading resets the eventfd counter, and socket events skipped here
        // are reported again by the next poll(). When the route is not open, only the eventfd is
        // watched, so this branch is the only way past poll() and watched[1] is never read in that
        // case.
        if (watched[0].revents != 0) {
            std::uint64_t count = 0;
            (void)!read(m_wake, &count, sizeof count);
            continue;
        }
        // The bound follows watched, built before this pass: with two connections watched has six
        // entries, and i takes only 0 and 1.
        for (std::size_t i = 0; 3 + 2 * i < watched.size(); ++i) {
            const auto [client, cluster] = m_connections[i];
            const bool fromClient = watched[2 + 2 * i].revents != 0;
            const bool fromCluster = watched[3 + 2 * i].revents != 0;
            // Either direction failing ends the whole connection. Closed pairs are marked instead
            // of erased so that indices stay matched to watched during the loop.
            if ((fromClient && !pass(client, cluster)) || (fromCluster && !pass(cluster, client))) {
                close(client);
                close(cluster);
                m_connections[i] = {-1, -1};
            }
        }
        std::erase(m_connections, std::pair{-1, -1});
        // A new connection is taken after the sweep, so it is first watched on the next pass.
        if (watched[1].revents != 0)
            take();
    }
}

void DatabaseRoute::take() {
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int cluster = connectUpstream();
    if (cluster < 0) {
        close(client);
        return;
    }
    m_connections.emplace_back(client, cluster);
}

bool DatabaseRoute::pass(int from, int to) {
    char chunk[65536];
    // recv() returning 0 means the sender closed; a negative count is an error. Both end the
    // connection.
    const ssize_t count = recv(from, chunk, sizeof chunk, 0);
    if (count <= 0)
        return false;
    // Resends the rest after a partial send. MSG_NOSIGNAL turns a send to a closed peer into an
    // error return instead of SIGPIPE.
    for (ssize_t sent = 0; sent < count;) {
        const ssize_t wrote = send(to, chunk + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        sent += wrote;
    }
    return true;
}

int DatabaseRoute::connectUpstream() const {
    if (!m_socketPath.empty()) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path was zeroed, and copying at most its size less one keeps a terminating zero.
        std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(m_host.c_str(), m_port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // The addresses from getaddrinfo() are tried in order until one connects.
    for (const addrinfo *entry = found; entry && fd < 0; entry = entry->ai_next) {
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0 && connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// What a stopped cluster does: nobody listens, and every connection ends.
void DatabaseRoute::cut() {
    if (m_listener >= 0)
        close(m_listener);
    // Marking the listener -1 and clearing the list keeps the destructor's own cut() from closing
    // these descriptors a second time.
    m_listener = -1;
    for (const auto &[client, cluster] : m_connections) {
        close(client);
        close(cluster);
    }
    m_connections.clear();
}
