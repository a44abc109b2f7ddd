// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The server's settings. Each one comes, in falling priority, from the command line (--name value),
// the environment (QUILLORA_SERVER_NAME, dashes as underscores) or the config file (name = value).
class Settings final {
public:
    // Throws std::invalid_argument with a message fit for the operator.
    static Settings load(const std::vector<std::string> &arguments);

    std::string text(const std::string &name) const;
    bool has(const std::string &name) const { return !text(name).empty(); }
    std::int64_t integer(const std::string &name, std::int64_t minimum, std::int64_t maximum) const;
    std::vector<std::string> list(const std::string &name) const;

    static std::string usage();

private:
    void readFile(const std::string &path);
    void set(const std::string &name, const std::string &value, const std::string &origin);

    std::map<std::string, std::string> m_values;
};
