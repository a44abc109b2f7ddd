// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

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
        tableRow,
        tableCell,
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

    MarkdownNode() = default;
    explicit MarkdownNode(cmark_node *node);

    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const MarkdownNode &other) const { return m_node == other.m_node; }
    Kind kind() const { return m_kind; }

    MarkdownNode parent() const;
    MarkdownNode firstChild() const;
    MarkdownNode nextSibling() const;
    bool hasSingleChild() const;

    // The string of a text node, the code of inline code or of a code block; empty for other kinds.
    QString literal() const;
    // Appends literal() to `text` without making it first (most literals are ASCII).
    void appendLiteral(QString &text) const;
    int headingLevel() const;
    quint32 listStart() const;
    // A link's destination; empty when it has none.
    QString destination() const;

    // Visits this node and every node below it in document order, without recursion, so that any
    // nesting depth is safe: `visit(node, true)` on entering a node and `visit(node, false)` on leaving
    // it, leaves included. When entering returns false the node's children are skipped.
    void walk(const std::function<bool(const MarkdownNode &node, bool entering)> &visit) const;

private:
    cmark_node *m_node = nullptr;
    Kind m_kind = Kind::other;
};
