// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/MarkdownNode.h"

#include <QString>
#include <QStringList>
#include <vector>

// Renders a Markdown tree as readable plain text: list markers and numbers, quoted lines, aligned
// tables, one empty line between blocks, and no Markdown syntax left over. The tree is walked without
// recursion, so any nesting depth renders in full.
class MarkdownPlainTextRenderer final {
public:
    static QString render(const MarkdownNode &document);

private:
    // An open container block: the prefix before it and the one that its children's lines start with.
    struct Frame {
        MarkdownNode node;
        qsizetype prefixLength = 0;
        qsizetype childPrefixLength = 0;
        // Children separated by one empty line (the document, block quotes).
        bool separated = false;
        // The prefix ends with the quote marker, which an empty line carries without its space.
        bool quoted = false;
        bool childWrote = false;
        bool wroteBefore = false;
        // A list's next number; an item's first paragraph, already written on the marker line.
        qint64 number = 0;
        MarkdownNode written;
    };

    bool enter(const MarkdownNode &node);
    void leave(const MarkdownNode &node);
    void push(const MarkdownNode &node, const QString &addedPrefix, bool separated, bool quoted);
    void listItem(const MarkdownNode &item);
    void table(const MarkdownNode &table);
    void writeLines(QStringView text);
    void writeLine(QStringView content);
    void appendLine(QStringView prefix, QStringView content = {});
    void separateBlocks();

    QString m_text;
    bool m_wroteLine = false;
    QString m_prefix;
    std::vector<Frame> m_frames;
};
