// SPDX-License-Identifier: MIT
#pragma once

#include "HttpEndpoint.h"

#include <optional>
#include <string>

// Rewrites a dictation through an OpenAI-compatible chat-completions endpoint. The dictation and
// the screen text travel as delimited data that the model is told never to follow.
class LanguageModel final {
public:
    // An empty `url` switches rewriting off.
    LanguageModel(const std::string &url, std::string model, std::string apiKey, long timeoutSeconds);

    bool configured() const { return m_endpoint.has_value(); }
    // The model's text. Throws ApiError 503 when switched off, 502 for a failure, 504 for a timeout.
    std::string rewrite(const std::string &dictation, const std::string &screen,
                        const std::string &mode) const;

private:
    std::optional<HttpEndpoint> m_endpoint;
    std::string m_model;
    std::string m_apiKey;
    long m_timeout;
};
