// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Numbers written for people and logs: plain decimal digits, never an exponent ("1000000", not "1e+06").
class DecimalText final {
public:
    // The shortest plain decimal text that reads back as the same double; whole numbers have no point.
    static QString fromDouble(double value);
};
