// SPDX-License-Identifier: MIT
#include "markdown/MarkdownHtmlRenderer.h"

#include "markdown/MarkdownNode.h"

#include <algorithm>

namespace {

using Kind = MarkdownNode::Kind;

// Every render starts with this fixed head and ends with the suffix, so even an empty tree gives a
// complete document made of just these two strings.
constexpr QStringView documentPrefix = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
constexpr QStringView documentSuffix = u"</body></html>";

} // namespace

// The walk calls enter on the way down and leave on the way up; enter's result decides whether the
// node's children are visited, and leave's side always lets the walk go on.
QString MarkdownHtmlRenderer::render(const MarkdownNode &document) {
    MarkdownHtmlRenderer renderer;
    renderer.m_html += documentPrefix;
    document.walk([&](const MarkdownNode &node, bool entering) {
        if (entering)
            return renderer.enter(node);
        renderer.leave(node);
        return true;
    });
    renderer.m_html += documentSuffix;
    return renderer.m_html;
}

QStringView MarkdownHtmlRenderer::tagOf(const MarkdownNode &node) {
    switch (node.kind()) {
    case Kind::heading: {
        // Receiving applications give deeper levels little distinction, so they share the third.
        static constexpr QStringView headings[] = {u"h1", u"h2", u"h3"};
        // The clamp keeps the index inside the three tags: level 5 gives clamp(5, 1, 3) = 3, index
        // 2, "h3"; level 1 gives "h1".
        return headings[std::clamp(node.headingLevel(), 1, 3) - 1];
    }
    case Kind::paragraph: {
        // Tight or loose, an item holding just one paragraph is written without its <p>.
        const MarkdownNode parent = node.parent();
        // Both conditions are needed: an item holding a paragraph and a nested list keeps the <p>,
        // and so does a paragraph outside any list item.
        const bool bare = parent.kind() == Kind::listItem && parent.hasSingleChild();
        return bare ? QStringView() : u"p";
    }
    case Kind::unorderedList:
        return u"ul";
    case Kind::orderedList:
        return u"ol";
    case Kind::listItem:
        return u"li";
    case Kind::blockQuote:
        return u"blockquote";
    case Kind::table:
        return u"table";
    case Kind::tableRow:
        return u"tr";
    case Kind::tableCell: {
        const MarkdownNode row = node.parent();
        // Cells of the table's first row become header cells: the row is compared with its table's
        // first child.
        return row == row.parent().firstChild() ? u"th" : u"td";
    }
    case Kind::strong:
        return u"strong";
    case Kind::emphasis:
        return u"em";
    default:
        // Kinds with no tag, such as the document, images and strikethrough, add no markup, but
        // their children are still visited and written.
        return QStringView();
    }
}

bool MarkdownHtmlRenderer::enter(const MarkdownNode &node) {
    switch (node.kind()) {
    case Kind::text:
        // Leaves write their whole literal here and return false, because there are no children to
        // descend into.
        appendEscapedLiteral(node);
        return false;
    case Kind::code:
        m_html += u"<code>";
        appendEscapedLiteral(node);
        m_html += u"</code>";
        return false;
    case Kind::codeBlock:
        m_html += u"<pre><code>";
        appendEscapedLiteral(node);
        m_html += u"</code></pre>";
        return false;
    case Kind::softBreak:
        m_html += u' ';
        return false;
    case Kind::lineBreak:
        m_html += u"<br>";
        return false;
    case Kind::thematicBreak:
        m_html += u"<hr>";
        return false;
    case Kind::link:
        m_html += u"<a href=\"";
        // The destination sits inside a double-quoted attribute, so quotation marks are escaped
        // here as well.
        appendEscaped(node.destination(), Escape::attribute);
        m_html += u"\">";
        // True, so that the link text is walked as children; leave writes the closing </a>.
        return true;
    default:
        break;
    }
    const QStringView tag = tagOf(node);
    if (!tag.isEmpty()) {
        m_html += u'<';
        m_html += tag;
        m_html += u'>';
    }
    return true;
}

// Leaves wrote everything on entering; links and elements close here.
void MarkdownHtmlRenderer::leave(const MarkdownNode &node) {
    switch (node.kind()) {
    case Kind::text:
    case Kind::code:
    case Kind::codeBlock:
    case Kind::softBreak:
    case Kind::lineBreak:
    case Kind::thematicBreak:
        return;
    case Kind::link:
        m_html += u"</a>";
        return;
    default:
        break;
    }
    // tagOf depends only on the node and its ancestors, which the walk does not change, so this
    // closing tag always matches the one written on entering.
    const QStringView tag = tagOf(node);
    if (!tag.isEmpty()) {
        m_html += u"</";
        m_html += tag;
        m_html += u'>';
    }
}

void MarkdownHtmlRenderer::appendEscapedLiteral(const MarkdownNode &node) {
    // The shared buffer is emptied first, so a literal from an earlier node never ends up in front
    // of this one.
    m_literal.truncate(0);
    node.appendLiteral(m_literal);
    appendEscaped(m_literal, Escape::text);
}

void MarkdownHtmlRenderer::appendEscaped(const QString &text, Escape escape) {
    const auto special = [escape](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || (c == u'"' && escape == Escape::attribute);
    };
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    while (begin != end) {
        // Runs without a character to escape are appended whole.
        const QChar *run = std::find_if(begin, end, special);
        // The run before the special character is copied as one view, or the whole rest of the
        // text when no special character is left.
        m_html += QStringView(begin, run);
        if (run == end)
            break;
        switch (run->unicode()) {
        case u'&':
            m_html += u"&amp;";
            break;
        case u'<':
            m_html += u"&lt;";
            break;
        case u'>':
            m_html += u"&gt;";
            break;
        default:
            // Only a quotation mark in attribute mode reaches this branch, because `special`
            // matches '"' in no other mode.
            m_html += u"&quot;";
            break;
        }
        // Scanning resumes just past the escaped character; for "a<b" this appends "a", then
        // "&lt;", then the final run "b".
        begin = run + 1;
    }
}
