// SPDX-License-Identifier: MIT
#include "markdown/MarkdownNode.h"

#include <algorithm>
#include <cmark-gfm.h>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Node kinds of the syntax extensions are registered at run time, so they are told apart by name, once
// per type.
MarkdownNode::Kind extensionKindByName(cmark_node *node) {
    // The type name is read once for each new type; extensionKind keeps the result, so these
    // string comparisons run once per type and thread.
    const char *name = cmark_node_get_type_string(node);
    if (std::strcmp(name, "table") == 0)
        return MarkdownNode::Kind::table;
    // Header rows and body rows both map to tableRow, so renderers tell the header row apart by
    // position alone.
    if (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)
        return MarkdownNode::Kind::tableRow;
    if (std::strcmp(name, "table_cell") == 0)
        return MarkdownNode::Kind::tableCell;
    if (std::strcmp(name, "strikethrough") == 0)
        return MarkdownNode::Kind::strikethrough;
    // Any other extension node, such as a task-list item, becomes `other`.
    return MarkdownNode::Kind::other;
}

MarkdownNode::Kind extensionKind(cmark_node *node) {
    // The cache is per thread, so concurrent parses need no lock, and it stays as long as the
    // number of distinct extension types.
    thread_local std::vector<std::pair<cmark_node_type, MarkdownNode::Kind>> known;
    const cmark_node_type type = cmark_node_get_type(node);
    for (const auto &[knownType, kind] : known) {
        if (knownType == type)
            return kind;
    }
    // A type seen for the first time is named, stored and returned in one step.
    return known.emplace_back(type, extensionKindByName(node)).second;
}

MarkdownNode::Kind kindOf(cmark_node *node) {
    using Kind = MarkdownNode::Kind;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT:
        return Kind::document;
    case CMARK_NODE_HEADING:
        return Kind::heading;
    case CMARK_NODE_PARAGRAPH:
        return Kind::paragraph;
    case CMARK_NODE_LIST:
        // A single cmark list type is split in two here by its list type, so renderers never need
        // to ask for it.
        return cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? Kind::orderedList : Kind::unorderedList;
    case CMARK_NODE_ITEM:
        return Kind::listItem;
    case CMARK_NODE_CODE_BLOCK:
        return Kind::codeBlock;
    case CMARK_NODE_BLOCK_QUOTE:
        return Kind::blockQuote;
    case CMARK_NODE_THEMATIC_BREAK:
        return Kind::thematicBreak;
    case CMARK_NODE_HTML_BLOCK:
        return Kind::htmlBlock;
    case CMARK_NODE_TEXT:
        return Kind::text;
    case CMARK_NODE_CODE:
        return Kind::code;
    case CMARK_NODE_SOFTBREAK:
        return Kind::softBreak;
    case CMARK_NODE_LINEBREAK:
        return Kind::lineBreak;
    case CMARK_NODE_STRONG:
        return Kind::strong;
    case CMARK_NODE_EMPH:
        return Kind::emphasis;
    case CMARK_NODE_LINK:
        return Kind::link;
    case CMARK_NODE_IMAGE:
        return Kind::image;
    case CMARK_NODE_HTML_INLINE:
        return Kind::htmlInline;
    default:
        return extensionKind(node);
    }
}

QString fromCString(const char *text) {
    // A null C string gives a null QString, which counts as empty.
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

MarkdownNode::MarkdownNode(cmark_node *node)
    : m_node(node)
    , m_kind(node ? kindOf(node) : Kind::other) {}

MarkdownNode MarkdownNode::parent() const {
    return MarkdownNode(cmark_node_parent(m_node));
}

MarkdownNode MarkdownNode::firstChild() const {
    return MarkdownNode(cmark_node_first_child(m_node));
}

MarkdownNode MarkdownNode::nextSibling() const {
    return MarkdownNode(cmark_node_next(m_node));
}

bool MarkdownNode::hasSingleChild() const {
    cmark_node *first = cmark_node_first_child(m_node);
    // False when there is no child at all, and also when the first child has a sibling.
    return first && !cmark_node_next(first);
}

QString MarkdownNode::literal() const {
    switch (m_kind) {
    case Kind::text:
    case Kind::code:
    case Kind::codeBlock:
        return fromCString(cmark_node_get_literal(m_node));
    default:
        return QString();
    }
}

void MarkdownNode::appendLiteral(QString &text) const {
    if (m_kind != Kind::text && m_kind != Kind::code && m_kind != Kind::codeBlock)
        return;
    const char *literal = cmark_node_get_literal(m_node);
    // A node of one of these kinds but without a literal appends nothing.
    if (!literal)
        return;
    const auto length = qsizetype(std::strlen(literal));
    // Pure ASCII bytes mean the same in Latin-1 as in UTF-8, so the cheaper Latin-1 conversion
    // gives the same text; any byte of 0x80 or above takes the UTF-8 decoder.
    if (std::all_of(literal, literal + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        text += QLatin1StringView(literal, length);
    else
        text += QString::fromUtf8(literal, length);
}

int MarkdownNode::headingLevel() const {
    return cmark_node_get_heading_level(m_node);
}

quint32 MarkdownNode::listStart() const {
    const int start = cmark_node_get_list_start(m_node);
    // Zero and negative starts both come back as 0, so the unsigned result never wraps around.
    return start > 0 ? quint32(start) : 0;
}

QString MarkdownNode::destination() const {
    return m_kind == Kind::link ? fromCString(cmark_node_get_url(m_node)) : QString();
}

void MarkdownNode::walk(const std::function<bool(const MarkdownNode &node, bool entering)> &visit) const {
    // Down through first children, then on to the next sibling, leaving every node whose subtree is
    // done on the way up: a loop over the tree's own links, with no stack and nothing allocated.
    cmark_node *node = m_node;
    for (;;) {
        // A false result from entering skips the children, and the node goes straight to leaving
        // below.
        cmark_node *child = visit(MarkdownNode(node), true) ? cmark_node_first_child(node) : nullptr;
        if (child) {
            node = child;
            continue;
        }
        for (;;) {
            // Leaving happens once a node has no children to visit, or after its last child has
            // been left.
            visit(MarkdownNode(node), false);
            // The stop test comes before any move to a sibling, so a walk started on an inner node
            // never leaves that node's subtree.
            if (node == m_node)
                return;
            if (cmark_node *next = cmark_node_next(node)) {
                node = next;
                break;
            }
            // With no next sibling, the walk climbs to the parent, which is now done and is left
            // on the next pass of this loop.
            node = cmark_node_parent(node);
        }
    }
}
