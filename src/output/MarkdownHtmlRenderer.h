// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class MarkdownNode;

// Renders a Markdown tree as one HTML document from a fixed set of elements, with no white space added
// between them. Nodes without a rule of their own keep only their content, so no input can produce
// markup other than those elements.
class MarkdownHtmlRenderer final {
public:
    static QString render(const MarkdownNode &document);

private:
    void blocks(const MarkdownNode &parent);
    void block(const MarkdownNode &node);
    void listItem(const MarkdownNode &item);
    void table(const MarkdownNode &table);
    void inlines(const MarkdownNode &parent);
    void inlineNode(const MarkdownNode &node);
    using Content = void (MarkdownHtmlRenderer::*)(const MarkdownNode &);
    void descend(const MarkdownNode &node, Content rule);
    void element(QStringView tag, const MarkdownNode &node, Content content);
    // Quotation marks are escaped only inside the double-quoted attribute.
    enum class Escape { text, attribute };
    void appendEscaped(const QString &text, Escape escape);

    QString m_html;
    int m_depth = 0;
};
