// SPDX-License-Identifier: MIT
#include "SteeredClock.h"

#include "SystemWallClock.h"

#include <cstdio>
#include <fstream>

SteeredClock::SteeredClock(std::string offsetFile)
    : m_offsetFile(std::move(offsetFile)) {}

std::int64_t SteeredClock::now() const {
    std::int64_t offset = 0;
    std::ifstream(m_offsetFile) >> offset;
    return SystemWallClock().now() + offset;
}

void SteeredClock::write(const std::string &offsetFile, std::int64_t seconds) {
    // Renamed into place, so that a reader never sees half a number.
    const std::string next = offsetFile + ".next";
    std::ofstream(next) << seconds << '\n';
    std::rename(next.c_str(), offsetFile.c_str());
}
