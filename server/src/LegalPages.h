// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class HttpRouter;

// "/terms" and "/privacy": terms.html and privacy.html of the data folder when present, else short
// built-in pages.
class LegalPages final {
public:
    explicit LegalPages(std::string dataDir);

    void install(HttpRouter &router) const;

private:
    std::string m_dataDir;
};
