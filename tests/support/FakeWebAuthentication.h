// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WebAuthentication.h"

#include <QList>
#include <QUrl>

// A browser session under the test's control: records what was opened and lets the test bring the
// browser back (or not).
class FakeWebAuthentication final : public WebAuthentication {
public:
    QUrl prepare() override {
        ++prepared;
        return preparable ? redirectURI : QUrl();
    }
    bool start(const QUrl &url, Completion completion) override {
        opened.append(url);
        if (!opens)
            return false;
        m_completion = std::move(completion);
        return true;
    }
    void cancel() override {
        ++cancelled;
        m_completion = nullptr;
    }

    // Brings the browser back; false when no attempt was waiting.
    bool complete(const Outcome &outcome) {
        const Completion completion = std::exchange(m_completion, nullptr);
        if (completion)
            completion(outcome);
        return bool(completion);
    }
    // The completion of the attempt that is open now, to be delivered late.
    Completion takeCompletion() { return std::exchange(m_completion, nullptr); }

    QUrl redirectURI{QStringLiteral("http://127.0.0.1:5555/oauth2redirect")};
    bool preparable = true;
    bool opens = true;
    int prepared = 0;
    int cancelled = 0;
    QList<QUrl> opened;

private:
    Completion m_completion;
};
