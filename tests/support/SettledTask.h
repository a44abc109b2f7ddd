// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>

// The outcome of a coroutine that a test starts without awaiting it: filled in when the task ends, so
// that the test can wait for `done` and then look at the value or the error.
template <typename T> struct Settled {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <typename Error> std::optional<Error> errorAs() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const Error &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

template <typename T> std::shared_ptr<Settled<T>> settle(QCoro::Task<T> task) {
    auto settled = std::make_shared<Settled<T>>();
    [](QCoro::Task<T> task, std::shared_ptr<Settled<T>> settled) -> QCoro::Task<> {
        try {
            settled->value = co_await task;
        } catch (...) {
            settled->error = std::current_exception();
        }
        settled->done = true;
    }(std::move(task), settled);
    return settled;
}
