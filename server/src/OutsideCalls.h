// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// How many calls to outside services (language model, speech vendors) each account has running, so
// that one account cannot take every thread kept for such calls.
class OutsideCalls final {
public:
    // One running call; the account's count goes down when it goes.
    class Hold final {
    public:
        Hold(OutsideCalls &calls, std::string account);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        OutsideCalls &m_calls;
        std::string m_account;
    };

    explicit OutsideCalls(std::size_t perAccount);

    // Throws a 429 ApiError when the account already has its most calls running.
    Hold enter(const std::string &account);

private:
    void leave(const std::string &account);

    const std::size_t m_perAccount;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::size_t> m_running;
};
