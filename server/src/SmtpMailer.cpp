// SPDX-License-Identifier: MIT
#include "SmtpMailer.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Message bytes handed to libcurl in pieces; `offset` counts how many have been handed over so
// far.
struct Upload {
    std::string data;
    std::size_t offset = 0;
};

// libcurl's read callback copies at most size*count bytes, starting at `offset`, and advances the
// offset; once the offset reaches the end it returns 0, which libcurl takes as the end of the
// upload.
std::size_t readUpload(char *buffer, std::size_t size, std::size_t count, void *user) {
    auto *upload = static_cast<Upload *>(user);
    const std::size_t length = std::min(size * count, upload->data.size() - upload->offset);
    std::copy_n(upload->data.data() + upload->offset, length, buffer);
    upload->offset += length;
    return length;
}

} // namespace

SmtpMailer::SmtpMailer(std::string url, std::string user, std::string password, std::string from,
                       long timeoutSeconds)
    : m_url(std::move(url))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_from(std::move(from))
    , m_timeout(timeoutSeconds) {}

void SmtpMailer::send(const std::string &to, const std::string &subject, const std::string &body) {
    // The handle is released by curl_easy_cleanup on every way out of this method, the throws
    // below included.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw std::runtime_error("libcurl failed to start");
    // `upload` and `recipients` are locals that libcurl reaches through the pointers set below, so
    // they must outlive curl_easy_perform, which they do because the transfer runs inside this
    // call.
    Upload upload{compose(m_from, to, subject, body), 0};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, to.c_str()), &curl_slist_free_all);
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, m_url.c_str());
    // With an empty user name, no credentials are set and the server is contacted without
    // authentication.
    if (!m_user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_password.c_str());
    }
    if (m_url.rfind("smtp://", 0) == 0 && !onThisMachine(m_url))
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, m_from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, m_timeout);
    // NOSIGNAL stops libcurl from using signals to enforce CURLOPT_TIMEOUT, because signals can't
    // be aimed at one thread of a multithreaded process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(code));
}

bool SmtpMailer::onThisMachine(const std::string &url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char *host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return false;
    std::string name(host);
    curl_free(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return strcasecmp(name.c_str(), "localhost") == 0;
}
