// SPDX-License-Identifier: MIT
#include "LegalPages.h"

#include "HttpResponse.h"
#include "HttpRouter.h"

#include <fstream>
#include <sstream>

namespace {

// Title and text go in unescaped, so both must already be valid HTML; the title appears in both
// the title element and the heading.
std::string builtIn(const std::string &title, const std::string &text) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + text + "</p></body></html>\n";
}

} // namespace

LegalPages::LegalPages(std::string dataDir)
    : m_dataDir(std::move(dataDir)) {}

void LegalPages::install(HttpRouter &router) const {
    // Each route pairs its file name with a fallback page that is built once, at install.
    const struct {
        const char *path;
        const char *file;
        std::string fallback;
    } pages[] = {
        {"/terms", "terms.html",
         builtIn("Quillora Terms of Service", "The operator of this server has not published its terms yet. "
                                              "Ask them for the terms that apply.")},
        {"/privacy", "privacy.html",
         builtIn("Quillora Privacy Policy",
                 "This server keeps your e-mail address, your sessions and counts of your dictated words. "
                 "Dictated "
                 "text sent for rewriting is passed to the operator's language model and not stored.")},
    };
    for (const auto &page : pages) {
        // The path is fixed at install, but the file itself is read on every request, so a changed
        // or added file is served without a restart.
        const std::string file = m_dataDir + "/" + page.file;
        router.route("GET", page.path,
                     [file, fallback = page.fallback](const HttpRequest &, HttpResponse &res) {
                         // A missing or unreadable file leaves the stream false, and the fallback
                         // page is sent instead.
                         std::ifstream in(file);
                         std::ostringstream content;
                         if (in)
                             content << in.rdbuf();
                         // The lambda holds its own copies of the path and fallback, so it stays
                         // valid after this loop and the table are gone.
                         res.setContent(in ? content.str() : fallback, "text/html; charset=utf-8");
                     });
    }
}
