// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <cmath>
#include <optional>

// Integers in JSON read from outside: only whole numbers that a double holds exactly (|n| <= 2^53).
class JsonInteger final {
public:
    static std::optional<qint64> read(const QJsonValue &value) {
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0)
            return std::nullopt;
        return qint64(number);
    }
};
