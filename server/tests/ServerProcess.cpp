// SPDX-License-Identifier: MIT
#include "ServerProcess.h"

#include "Polling.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

// Passed to posix_spawn so the server inherits the test's environment.
extern char **environ;

ServerProcess::ServerProcess(std::string dataDir, const std::map<std::string, std::string> &settings,
                             const std::string &clockFile, Await await)
    : m_dataDir(std::move(dataDir))
    , m_logPath(m_dataDir + ".log") {
    // Listening on port 0 lets the system pick a free port, which is known only from the log line;
    // each setting becomes "--name value".
    std::vector<std::string> arguments{QUILLORA_SERVER_EXECUTABLE,
                                       "--clock-file",
                                       clockFile,
                                       "--listen",
                                       "127.0.0.1:0",
                                       "--data-dir",
                                       m_dataDir};
    for (const auto &[name, value] : settings) {
        arguments.push_back("--" + name);
        arguments.push_back(value);
    }
    std::vector<char *> argv;
    // argv points into `arguments`, which must outlive the posix_spawn call.
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Measured before the start: a quick server may have written its address before the parent runs on.
    const std::size_t logStart = log().size();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's stderr is appended to the log file next to its data folder, and stdout is
    // discarded.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With Await::nothing the constructor returns at once and the port stays unknown.
    if (m_pid < 0 || await == Await::nothing)
        return;

    static const std::regex listening(R"(listening on https?://127\.0\.0\.1:(\d+))");
    // Checks the log written since this start for up to 20 s; it stops early if the process has
    // ended, which leaves m_port at 0.
    Polling::waitFor(
        [&] {
            std::smatch match;
            const std::string text = log().substr(logStart);
            if (std::regex_search(text, match, listening))
                m_port = std::stoi(match[1]);
            return m_port > 0 || ended();
        },
        20.0);
}

ServerProcess::~ServerProcess() {
    // Stopping in the destructor means clearing the fixture's list ends every server.
    stop();
}

std::string ServerProcess::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::unique_ptr<httplib::Client> ServerProcess::client() const {
    // A new client for each call, with a 30 s read timeout that bounds how long a test waits for
    // one reply.
    auto client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    client->set_read_timeout(30, 0);
    return client;
}

std::string ServerProcess::log() const {
    std::ifstream in(m_logPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int ServerProcess::stop() {
    if (m_pid > 0) {
        // SIGTERM, then a blocking wait; the exit code is kept, or -1 if a signal ended the
        // process, and later calls return it again.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
    }
    m_port = 0;
    return m_exitStatus;
}

void ServerProcess::terminate() {
    // Signals without waiting, so a test can watch the stop with endedWithin.
    if (m_pid > 0)
        kill(m_pid, SIGTERM);
}

bool ServerProcess::endedWithin(double seconds) {
    return Polling::waitFor([&] { return ended(); }, seconds);
}

bool ServerProcess::ended() {
    int status = 0;
    if (m_pid <= 0)
        return true;
    // WNOHANG returns at once while the process runs; once it has been reaped, its status is kept
    // for stop().
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return true;
}

std::string ServerProcess::helpText() {
    std::string text;
    // Runs the server with --help and collects everything it writes to stdout.
    FILE *pipe = popen(QUILLORA_SERVER_EXECUTABLE " --help", "r");
    if (!pipe)
        return text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, read);
    pclose(pipe);
    return text;
}
