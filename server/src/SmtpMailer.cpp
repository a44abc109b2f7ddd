// SPDX-License-Identifier: MIT
#include "SmtpMailer.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

struct Upload {
    std::string data;
    std::size_t offset = 0;
};

std::size_t readUpload(char *buffer, std::size_t size, std::size_t count, void *user) {
    auto *upload = static_cast<Upload *>(user);
    const std::size_t length = std::min(size * count, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, length);
    upload->offset += length;
    return length;
}

bool isLocal(const std::string &url) {
    for (const char *host : {"://localhost", "://127.0.0.1", "://[::1]"}) {
        if (url.find(host) != std::string::npos)
            return true;
    }
    return false;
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
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw std::runtime_error("libcurl failed to start");
    Upload upload{compose(m_from, to, subject, body), 0};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, to.c_str()), &curl_slist_free_all);
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, m_url.c_str());
    if (!m_user.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_password.c_str());
    }
    if (m_url.rfind("smtp://", 0) == 0 && !isLocal(m_url))
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, m_from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, m_timeout);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(code));
}
