// SPDX-License-Identifier: MIT
#include "MarkdownHtmlRenderer.h"

#include "MarkdownNode.h"

#include <algorithm>

namespace {

// Every render starts with this fixed head and ends with the suffix, so even an empty tree gives a
// complete document.
constexpr QStringView documentPrefix = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
constexpr QStringView documentSuffix = u"</body></html>";

} // namespace

QString MarkdownHtmlRenderer::render(const MarkdownNode &document) {
    MarkdownHtmlRenderer renderer;
    renderer.m_html += documentPrefix;
    // The document node writes no element; only its children are rendered, as blocks.
    renderer.blocks(document);
    renderer.m_html += documentSuffix;
    return renderer.m_html;
}

void MarkdownHtmlRenderer::blocks(const MarkdownNode &parent) {
    // Each child goes through descend, so that every level of blocks counts against the depth
    // limit.
    for (MarkdownNode child = parent.firstChild(); child; child = child.nextSibling())
        descend(child, &MarkdownHtmlRenderer::block);
}

void MarkdownHtmlRenderer::block(const MarkdownNode &node) {
    using Kind = MarkdownNode::Kind;
    switch (node.kind()) {
    case Kind::heading: {
        // Receiving applications give deeper levels little distinction, so they share the third.
        const QString tag = u'h' + QString::number(std::clamp(node.headingLevel(), 1, 3));
        element(tag, node, &MarkdownHtmlRenderer::inlines);
        return;
    }
    case Kind::paragraph:
        element(u"p", node, &MarkdownHtmlRenderer::inlines);
        return;
    case Kind::unorderedList:
        element(u"ul", node, &MarkdownHtmlRenderer::blocks);
        return;
    case Kind::orderedList:
        element(u"ol", node, &MarkdownHtmlRenderer::blocks);
        return;
    case Kind::listItem:
        element(u"li", node, &MarkdownHtmlRenderer::listItem);
        return;
    case Kind::blockQuote:
        element(u"blockquote", node, &MarkdownHtmlRenderer::blocks);
        return;
    case Kind::table:
        element(u"table", node, &MarkdownHtmlRenderer::table);
        return;
    case Kind::thematicBreak:
        m_html += u"<hr>";
        return;
    case Kind::codeBlock:
        m_html += u"<pre><code>";
        appendEscaped(node.literal(), Escape::text);
        m_html += u"</code></pre>";
        return;
    default:
        // Any other block kind gets no element of its own; only its children are rendered, as
        // blocks.
        blocks(node);
        return;
    }
}

void MarkdownHtmlRenderer::listItem(const MarkdownNode &item) {
    // Tight or loose, an item holding just one paragraph is written without its <p>.
    const MarkdownNode first = item.firstChild();
    // Only an item holding one paragraph and nothing else loses the <p>; any other item writes
    // each child as a block, so its paragraphs keep their tags.
    if (item.hasSingleChild() && first.kind() == MarkdownNode::Kind::paragraph)
        inlines(first);
    else
        blocks(item);
}

void MarkdownHtmlRenderer::table(const MarkdownNode &table) {
    // The first row's cells are header cells; the tag changes to "td" after that row, so every
    // later row uses data cells.
    QStringView cellTag = u"th";
    for (MarkdownNode row = table.firstChild(); row; row = row.nextSibling()) {
        m_html += u"<tr>";
        for (MarkdownNode cell = row.firstChild(); cell; cell = cell.nextSibling())
            element(cellTag, cell, &MarkdownHtmlRenderer::inlines);
        m_html += u"</tr>";
        cellTag = u"td";
    }
}

void MarkdownHtmlRenderer::inlines(const MarkdownNode &parent) {
    for (MarkdownNode child = parent.firstChild(); child; child = child.nextSibling())
        descend(child, &MarkdownHtmlRenderer::inlineNode);
}

void MarkdownHtmlRenderer::inlineNode(const MarkdownNode &node) {
    using Kind = MarkdownNode::Kind;
    switch (node.kind()) {
    case Kind::text:
        // Text and code literals are escaped as element content, so '<', '>' and '&' from the
        // input can never open markup.
        appendEscaped(node.literal(), Escape::text);
        return;
    case Kind::code:
        m_html += u"<code>";
        appendEscaped(node.literal(), Escape::text);
        m_html += u"</code>";
        return;
    case Kind::softBreak:
        m_html += u' ';
        return;
    case Kind::lineBreak:
        m_html += u"<br>";
        return;
    case Kind::strong:
        element(u"strong", node, &MarkdownHtmlRenderer::inlines);
        return;
    case Kind::emphasis:
        element(u"em", node, &MarkdownHtmlRenderer::inlines);
        return;
    case Kind::link:
        m_html += u"<a href=\"";
        // The destination sits inside a double-quoted attribute, so quotation marks are escaped
        // here as well.
        appendEscaped(node.destination(), Escape::attribute);
        m_html += u"\">";
        inlines(node);
        m_html += u"</a>";
        return;
    default:
        // Images, strikethrough and other inline kinds add no markup; only their inline children
        // are written.
        inlines(node);
        return;
    }
}

void MarkdownHtmlRenderer::descend(const MarkdownNode &node, Content rule) {
    // m_depth counts the descend calls now open. A node reached at 100 levels is flattened to its
    // escaped textContent, which is gathered without recursion, so deeper input cannot grow the
    // call stack.
    if (m_depth >= MarkdownNode::maxRenderedDepth) {
        appendEscaped(node.textContent(), Escape::text);
        return;
    }
    ++m_depth;
    (this->*rule)(node);
    // The count drops again after the rule returns, so the next sibling is measured at the same
    // depth as this node.
    --m_depth;
}

void MarkdownHtmlRenderer::element(QStringView tag, const MarkdownNode &node, Content content) {
    m_html += u'<';
    m_html += tag;
    m_html += u'>';
    (this->*content)(node);
    m_html += u"</";
    m_html += tag;
    m_html += u'>';
}

void MarkdownHtmlRenderer::appendEscaped(const QString &text, Escape escape) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            m_html += u"&amp;";
            break;
        case u'<':
            m_html += u"&lt;";
            break;
        case u'>':
            m_html += u"&gt;";
            break;
        case u'"':
            // A quotation mark is escaped only in attribute mode; in element text it is copied as
            // it stands.
            if (escape == Escape::attribute)
                m_html += u"&quot;";
            else
                m_html += c;
            break;
        default:
            m_html += c;
            break;
        }
    }
}
