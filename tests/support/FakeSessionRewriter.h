// SPDX-License-Identifier: MIT
#pragma once

#include "rewriting/SessionRewriter.h"

#include <QList>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// A rewriting service whose replies the test hands out one request at a time.
class FakeSessionRewriter final : public SessionRewriter {
public:
    struct Request {
        QString prompt;
        QString screenText;
        SharedConfig::DictationMode mode;
        std::optional<QString> reply;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;

        void answer(const QString &text) {
            reply = text;
            resume();
        }
        void fail(std::exception_ptr failure) {
            error = failure;
            resume();
        }
        void resume() {
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };

    QCoro::Task<QString> refine(QString prompt, QString screenText,
                                SharedConfig::DictationMode mode) override {
        auto request = std::make_shared<Request>(Request{prompt, screenText, mode, {}, nullptr, {}});
        requests.append(request);
        Awaiter answered{request};
        co_await answered;
        if (request->error)
            std::rethrow_exception(request->error);
        co_return *request->reply;
    }

    QList<std::shared_ptr<Request>> requests;

private:
    struct Awaiter {
        std::shared_ptr<Request> request;
        bool await_ready() const noexcept { return request->reply || request->error; }
        void await_suspend(std::coroutine_handle<> handle) { request->waiter = handle; }
        void await_resume() const noexcept {}
    };
};
