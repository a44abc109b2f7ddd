// SPDX-License-Identifier: MIT
#include "MarkdownPlainTextRenderer.h"

#include "MarkdownNode.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace {

using Kind = MarkdownNode::Kind;

// Column widths count what a reader sees as one character (a grapheme cluster), not code units.
qsizetype perceivedLength(const QString &text) {
    // Turns a MarkdownNode tree into plain-text lines. render starts a fresh renderer at depth
    // zero and hands the document to blockSequence, which separates blocks with empty lines. block
    // guards the depth, and blockRule picks a layout for each kind; lists, quotes and tables add
    // their own prefixes and columns to the indent string they are given. appendInlines flattens
    // inline children into one string, where a hard break becomes a newline that paragraphs later
    // split into indented lines. m_depth is shared by block and inline recursion, so both count
    // toward the same maxRenderedDepth limit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Pads with spaces up to the perceived width and never cuts: "ab" at width 5 gains three spaces,
// and text already wider comes back unchanged.
QString paddedTo(const QString &text, qsizetype width) {
    return text + QString(std::max<qsizetype>(0, width - perceivedLength(text)), u' ');
}

// Strips only U+0020 spaces, so a table's last-column padding leaves no trailing blanks.
QString withoutTrailingSpaces(QString line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == u' ')
        --end;
    line.truncate(end);
    return line;
}

// Each newline-separated piece gets its own line with the indent in front, so a hard break keeps
// the block's margin; text without a newline still yields one line.
void appendSplit(const QString &text, const QString &indent, QStringList &lines) {
    for (const QStringView piece : QStringView(text).split(u'\n'))
        lines.append(indent + piece.toString());
}

} // namespace

QString MarkdownPlainTextRenderer::render(const MarkdownNode &document) {
    QStringList lines;
    MarkdownPlainTextRenderer().blockSequence(document, QString(), lines);
    // Trimming the joined text drops leading and trailing blank lines, and also any indentation at
    // the very start or end of the output.
    return lines.join(u'\n').trimmed();
}

void MarkdownPlainTextRenderer::blockSequence(const MarkdownNode &parent, const QString &indent,
                                              QStringList &lines) {
    // start lets the first block that writes anything go without a separator; with blocks writing
    // 2 and then 1 lines, the empty line lands at index start + 2.
    const qsizetype start = lines.size();
    for (MarkdownNode child = parent.firstChild(); child; child = child.nextSibling()) {
        const qsizetype before = lines.size();
        block(child, indent, lines);
        // One empty line between blocks that wrote something; silent blocks get no separator.
        if (lines.size() > before && before > start)
            lines.insert(before, QString());
    }
}

void MarkdownPlainTextRenderer::block(const MarkdownNode &node, const QString &indent, QStringList &lines) {
    if (m_depth >= MarkdownNode::maxRenderedDepth) {
        appendSplit(node.textContent(), indent, lines);
        return;
    }
    ++m_depth;
    blockRule(node, indent, lines);
    --m_depth;
}

void MarkdownPlainTextRenderer::blockRule(const MarkdownNode &node, const QString &indent,
                                          QStringList &lines) {
    switch (node.kind()) {
    case Kind::heading:
        // A heading stays one entry even with a hard break inside, so only its first line gets the
        // indent.
        lines.append(indent + inlines(node));
        return;
    case Kind::paragraph:
        appendSplit(inlines(node), indent, lines);
        return;
    case Kind::codeBlock:
        appendSplit(node.literal(), indent, lines);
        return;
    case Kind::unorderedList:
    case Kind::orderedList:
        list(node, indent, lines);
        return;
    case Kind::blockQuote:
        blockQuote(node, indent, lines);
        return;
    case Kind::thematicBreak:
        lines.append(indent + QStringLiteral("----"));
        return;
    case Kind::table:
        table(node, indent, lines);
        return;
    // Raw HTML writes nothing, so blockSequence adds no separator for it.
    case Kind::htmlBlock:
        return;
    default:
        blockSequence(node, indent, lines);
        return;
    }
}

void MarkdownPlainTextRenderer::list(const MarkdownNode &list, const QString &indent, QStringList &lines) {
    const bool ordered = list.kind() == Kind::orderedList;
    // Numbering never starts below 1, so a list starting at 0 is shown as 1, 2, and so on.
    qint64 number = std::max<qint64>(1, list.listStart());
    for (MarkdownNode item = list.firstChild(); item; item = item.nextSibling()) {
        const QString marker =
            ordered ? QString::number(number++) + QStringLiteral(". ") : QStringLiteral("\u2022 ");
        listItem(item, marker, indent, lines);
    }
}

void MarkdownPlainTextRenderer::listItem(const MarkdownNode &item, const QString &marker,
                                         const QString &indent, QStringList &lines) {
    // Later blocks line up under the item's text, using as many spaces as the marker has code
    // units: 4 for "10. " and 2 for the bullet. Calling block directly puts no empty lines between
    // them.
    const QString continuation = indent + QString(marker.size(), u' ');
    MarkdownNode child = item.firstChild();
    if (child && child.kind() == Kind::paragraph) {
        // Kept as one line: a hard break inside it continues at the left margin.
        lines.append(indent + marker + inlines(child));
        child = child.nextSibling();
    } else {
        lines.append(indent + marker.trimmed());
    }
    for (; child; child = child.nextSibling())
        block(child, continuation, lines);
}

void MarkdownPlainTextRenderer::blockQuote(const MarkdownNode &quote, const QString &indent,
                                           QStringList &lines) {
    QStringList quoted;
    blockSequence(quote, QString(), quoted);
    // A separator line becomes a bare ">", so quoted lines carry no trailing space, and nested
    // quotes build up as "> > ".
    for (const QString &line : std::as_const(quoted))
        lines.append(line.isEmpty() ? indent + u'>' : indent + QStringLiteral("> ") + line);
}

void MarkdownPlainTextRenderer::table(const MarkdownNode &table, const QString &indent, QStringList &lines) {
    std::vector<QStringList> rows;
    std::vector<qsizetype> widths;
    // First pass: each column is widened to its longest cell; rows may differ in cell count, and
    // widths grows to the widest row.
    for (MarkdownNode row = table.firstChild(); row; row = row.nextSibling()) {
        QStringList &cells = rows.emplace_back();
        for (MarkdownNode cell = row.firstChild(); cell; cell = cell.nextSibling()) {
            cells.append(inlines(cell));
            const auto column = size_t(cells.size() - 1);
            if (widths.size() <= column)
                widths.push_back(0);
            widths[column] = std::max(widths[column], perceivedLength(cells.back()));
        }
    }
    if (widths.empty())
        return;
    // Header "Name", "Qty" and row "Apple", "10" give widths 5 and 3, producing "Name   Qty",
    // "-----  ---" and "Apple  10"; missing cells are padded as empty.
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList columns;
        for (size_t j = 0; j < widths.size(); ++j)
            columns.append(
                paddedTo(qsizetype(j) < rows[r].size() ? rows[r].at(qsizetype(j)) : QString(), widths[j]));
        lines.append(withoutTrailingSpaces(indent + columns.join(u"  ")));
        if (r == 0) {
            QStringList rule;
            for (const qsizetype width : widths)
                rule.append(QString(width, u'-'));
            lines.append(indent + rule.join(u"  "));
        }
    }
}

QString MarkdownPlainTextRenderer::inlines(const MarkdownNode &parent) {
    QString text;
    appendInlines(parent, text);
    return text;
}

void MarkdownPlainTextRenderer::appendInlines(const MarkdownNode &parent, QString &text) {
    for (MarkdownNode child = parent.firstChild(); child; child = child.nextSibling()) {
        switch (child.kind()) {
        case Kind::text:
        case Kind::code:
            text += child.literal();
            break;
        case Kind::softBreak:
            text += u' ';
            break;
        case Kind::lineBreak:
            text += u'\n';
            break;
        default:
            // Any other inline contributes only its children's text, dropping its own markup; past
            // the depth limit its whole textContent is used.
            if (m_depth >= MarkdownNode::maxRenderedDepth) {
                text += child.textContent();
            } else {
                ++m_depth;
                appendInlines(child, text);
                --m_depth;
            }
            break;
        }
    }
}
