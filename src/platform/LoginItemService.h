// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// The desktop's list of programs started at login, for this application's own entry.
class LoginItemService {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemService() = default;

    virtual Status status() = 0;
    // Each returns the description of the failure, none on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};
