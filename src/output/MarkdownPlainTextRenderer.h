// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class MarkdownNode;

// Renders a Markdown tree as readable plain text: list markers and numbers, quoted lines, aligned
// tables, one empty line between blocks, and no Markdown syntax left over.
class MarkdownPlainTextRenderer final {
public:
    static QString render(const MarkdownNode &document);

private:
    void blockSequence(const MarkdownNode &parent, const QString &indent, QStringList &lines);
    void block(const MarkdownNode &node, const QString &indent, QStringList &lines);
    void blockRule(const MarkdownNode &node, const QString &indent, QStringList &lines);
    void list(const MarkdownNode &list, const QString &indent, QStringList &lines);
    void listItem(const MarkdownNode &item, const QString &marker, const QString &indent, QStringList &lines);
    void blockQuote(const MarkdownNode &quote, const QString &indent, QStringList &lines);
    void table(const MarkdownNode &table, const QString &indent, QStringList &lines);
    QString inlines(const MarkdownNode &parent);
    void appendInlines(const MarkdownNode &parent, QString &text);

    int m_depth = 0;
};
