// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace httplib {
class Client;
}

// The real quillora-server executable on a free loopback port, with the given data folder and
// settings; stopped with SIGTERM when the object goes.
class ServerProcess final {
public:
    // What the constructor waits for: the server listening (or ending), or nothing (a test that watches
    // the start itself).
    enum class Await { listening, nothing };

    // `settings` become --name value arguments; the process inherits this one's environment. Its
    // clock runs the seconds of `clockFile` ahead of the system's (see SteeredClock).
    ServerProcess(std::string dataDir, const std::map<std::string, std::string> &settings,
                  const std::string &clockFile = {}, Await await = Await::listening);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    std::string baseUrl() const;
    std::unique_ptr<httplib::Client> client() const;
    const std::string &dataDir() const { return m_dataDir; }
    // Everything the server wrote to stderr so far.
    std::string log() const;
    // SIGTERM (unless it has ended), then the exit status (or -1 when it did not exit normally).
    int stop();
    // SIGTERM without waiting, as a service manager stops the server.
    void terminate();
    // Whether the process has ended within `seconds`; stop() then gives its exit status at once.
    bool endedWithin(double seconds);

    // What `--help` prints.
    static std::string helpText();

private:
    // Whether the process has ended; its exit status is kept then.
    bool ended();

    std::string m_dataDir;
    std::string m_logPath;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_exitStatus = -1;
};
