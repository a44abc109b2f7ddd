// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ApplicationActivations.h"

#include <map>

// Activations the test announces.
class FakeApplicationActivations final : public ApplicationActivations {
public:
    std::unique_ptr<Token>
    observeActivations(std::function<void(const RunningApplication &)> handler) override {
        const int id = m_nextId++;
        m_handlers[id] = std::move(handler);
        return std::make_unique<FakeToken>(*this, id);
    }

    void activate(const RunningApplication &application) {
        const auto handlers = m_handlers;
        for (const auto &[id, handler] : handlers)
            handler(application);
    }
    bool isObserved() const { return !m_handlers.empty(); }

private:
    class FakeToken final : public Token {
    public:
        FakeToken(FakeApplicationActivations &owner, int id)
            : m_owner(owner)
            , m_id(id) {}
        ~FakeToken() override { m_owner.m_handlers.erase(m_id); }

    private:
        FakeApplicationActivations &m_owner;
        int m_id;
    };

    int m_nextId = 0;
    std::map<int, std::function<void(const RunningApplication &)>> m_handlers;
};
