// SPDX-License-Identifier: MIT
#include "markdown/MarkdownDocument.h"

#include <QByteArray>
#include <QString>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <memory>
#include <mutex>

namespace {

int parserOptions() {
    // `CMARK_OPT_SMART` turns straight quotes and double hyphens into typographic ones. Table
    // spans are added only where the library's header defines that option.
    int options = CMARK_OPT_SMART | CMARK_OPT_SOURCEPOS;
#ifdef CMARK_OPT_TABLE_SPANS
    options |= CMARK_OPT_TABLE_SPANS;
#endif
    return options;
}

// Autolink and tag filter stay off: bare web addresses remain text.
constexpr const char *attachedExtensions[] = {"table", "strikethrough", "tasklist"};

struct ParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};

cmark_node *parse(const QByteArray &utf8) {
    // Registration writes the library's global extension list; it must happen once, on any thread.
    static std::once_flag registered;
    // Every parse goes through this line, but `call_once` lets registration run only on the first.
    std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);

    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(parserOptions()));
    // An extension that cannot be found is skipped, and parsing goes on without it.
    for (const char *name : attachedExtensions) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    // `cmark_parser_feed` takes a byte count, which is why the UTF-8 size is used rather than the
    // QString's length.
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    // The returned tree outlives the parser freed at scope end. From here on the document owns it.
    return cmark_parser_finish(parser.get());
}

} // namespace

MarkdownDocument::MarkdownDocument(const QString &markdown)
    : m_root(parse(markdown.toUtf8())) {}

MarkdownDocument::~MarkdownDocument() {
    // Freeing the root frees the whole tree, including every node handed out by `root`.
    cmark_node_free(m_root);
}

MarkdownNode MarkdownDocument::root() const {
    // The node points into this document's tree and is valid only while this document lives.
    return MarkdownNode(m_root);
}
