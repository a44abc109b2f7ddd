// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class MarkdownNode;

// Renders a Markdown tree as one HTML document from a fixed set of elements, with no white space added
// between them. Nodes without a rule of their own keep only their content, so no input can produce
// markup other than those elements. The tree is walked without recursion, so any nesting depth renders
// in full.
class MarkdownHtmlRenderer final {
public:
    static QString render(const MarkdownNode &document);

private:
    // Writes the opening of the node's element (or all of a leaf); false when its children are done.
    bool enter(const MarkdownNode &node);
    void leave(const MarkdownNode &node);
    // The tag of the node's element; empty when it writes only its content.
    static QStringView tagOf(const MarkdownNode &node);
    // Quotation marks are escaped only inside the double-quoted attribute.
    enum class Escape { text, attribute };
    void appendEscaped(const QString &text, Escape escape);
    void appendEscapedLiteral(const MarkdownNode &node);

    QString m_html;
    QString m_literal; // reused for every literal
};
