// SPDX-License-Identifier: MIT
#include "FileMailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

FileMailer::FileMailer(std::string folder, std::string from)
    : m_folder(std::move(folder))
    , m_from(std::move(from)) {
    if (mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the mail folder " + m_folder + ": " + std::strerror(errno));
    // mkdir's mode is reduced by the umask, and an existing folder keeps its own mode, so 0700 is
    // set again here.
    chmod(m_folder.c_str(), 0700);
}

void FileMailer::send(const std::string &to, const std::string &subject, const std::string &body) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    char name[64];
    // Twenty zero-padded digits of nanoseconds, then a six-digit counter, make names sort by time
    // as text; the counter tells apart messages from the same nanosecond and wraps after a
    // million.
    std::snprintf(name, sizeof name, "%020lld-%06u.eml", static_cast<long long>(nanoseconds),
                  m_sequence.fetch_add(1) % 1000000);
    const std::string path = m_folder + "/" + name;
    // O_EXCL makes a name clash fail with an error instead of overwriting an earlier message.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write mail " + path + ": " + std::strerror(errno));
    const std::string message = compose(m_from, to, subject, body);
    // A single write call; a short write counts as failure and throws once the descriptor is
    // closed.
    const bool written = write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
    close(fd);
    if (!written)
        throw std::runtime_error("cannot write mail " + path);
}
