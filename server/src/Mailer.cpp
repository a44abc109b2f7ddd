// SPDX-License-Identifier: MIT
#include "Mailer.h"

#include <ctime>

std::string Mailer::compose(const std::string &from, const std::string &to, const std::string &subject,
                            const std::string &body) {
    // The Date header is the time of composing, formatted in UTC with a fixed +0000 offset.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    // Headers end with a blank CRLF line; the body follows as given, its line endings untouched.
    return "From: Quillora <" + from + ">\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nDate: " + date +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}
