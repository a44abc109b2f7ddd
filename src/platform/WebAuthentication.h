// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Sign-in in the user's web browser, one attempt at a time: the browser is sent to an authorization
// address and comes back to the attempt's redirect address with the result.
class WebAuthentication {
public:
    // How an attempt ended: the address the browser came back to, or the reason it did not.
    struct Outcome {
        std::optional<QUrl> callbackURL;
        bool cancelled = false;
        QString errorDescription;
    };
    using Completion = std::function<void(const Outcome &)>;

    virtual ~WebAuthentication() = default;

    // Begins a new attempt, giving up any attempt still open, and returns the address the browser must
    // come back to; an empty URL when none can be made ready.
    virtual QUrl prepare() = 0;
    // Opens `url` in the browser. `completion` runs once, on the main thread, when the browser comes
    // back with the "state" item of `url`, unless the attempt is cancelled first; a return without it
    // does not end the attempt. False when the browser could not be opened or `url` carries no state.
    virtual bool start(const QUrl &url, Completion completion) = 0;
    // Gives the open attempt up; its completion never runs.
    virtual void cancel() = 0;
};
