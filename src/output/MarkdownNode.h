// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

struct cmark_node;

// A read-only view of one node of a parsed Markdown tree. It does not own the node: it is valid while the
// MarkdownDocument it came from lives. A null view (no node) converts to false.
class MarkdownNode final {
public:
    enum class Kind {
        document,
        heading,
        paragraph,
        unorderedList,
        orderedList,
        listItem,
        codeBlock,
        blockQuote,
        thematicBreak,
        table,
        htmlBlock,
        text,
        code,
        softBreak,
        lineBreak,
        strong,
        emphasis,
        link,
        image,
        strikethrough,
        htmlInline,
        other,
    };

    // Renderers descend at most this many levels; below that a node keeps only its textContent, so
    // that absurdly nested input cannot exhaust the stack.
    static constexpr int maxRenderedDepth = 100;

    MarkdownNode() = default;
    explicit MarkdownNode(cmark_node *node);

    explicit operator bool() const { return m_node != nullptr; }
    Kind kind() const { return m_kind; }

    MarkdownNode firstChild() const;
    MarkdownNode nextSibling() const;
    bool hasSingleChild() const;

    // The string of a text node, the code of inline code or of a code block; empty for other kinds.
    QString literal() const;
    int headingLevel() const;
    quint32 listStart() const;
    // A link's destination; empty when it has none.
    QString destination() const;
    // Every text and code string below this node in document order, breaks as spaces, found without
    // recursion so that it is safe at any nesting depth.
    QString textContent() const;

private:
    cmark_node *m_node = nullptr;
    Kind m_kind = Kind::other;
};
