// SPDX-License-Identifier: MIT
#pragma once

#include "WallClock.h"

#include <string>

// The system's time moved by the number of seconds a test writes into a file, read at every call so
// that a test moves the time of a running server.
class SteeredClock final : public WallClock {
public:
    explicit SteeredClock(std::string offsetFile);

    std::int64_t now() const override;

    // What the test side calls: writes the offset at once for every server reading the file.
    static void write(const std::string &offsetFile, std::int64_t seconds);

private:
    std::string m_offsetFile;
};
