// SPDX-License-Identifier: MIT
#include "markdown/MarkdownPlainTextRenderer.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>

namespace {

using Kind = MarkdownNode::Kind;

// Column widths count what a reader sees as one character (an extended grapheme cluster), as ICU
// finds them: Qt 6.4's own finder splits an astral character in text that mixes it with complex
// scripts such as Thai.
qsizetype perceivedLength(const QString &text) {
    // Printable ASCII is one character per code unit.
    if (std::all_of(text.cbegin(), text.cend(),
                    [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
        return text.size();
    struct Closer {
        void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
    };
    thread_local std::unique_ptr<UBreakIterator, Closer> characters;
    UErrorCode status = U_ZERO_ERROR;
    if (!characters)
        characters.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (!characters || U_FAILURE(status))
        return text.size();
    ubrk_setText(characters.get(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                 &status);
    if (U_FAILURE(status))
        return text.size();
    qsizetype count = 0;
    while (ubrk_next(characters.get()) != UBRK_DONE)
        ++count;
    return count;
}

QString withoutTrailingSpaces(QString line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == u' ')
        --end;
    line.truncate(end);
    return line;
}

// The inline content as plain text: every text and code string, soft breaks as spaces, hard breaks as
// line feeds; emphasis, links and images keep only their text.
QString inlineText(const MarkdownNode &parent) {
    QString text;
    parent.walk([&](const MarkdownNode &node, bool entering) {
        if (!entering)
            return true;
        if (node.kind() == Kind::softBreak)
            text += u' ';
        else if (node.kind() == Kind::lineBreak)
            text += u'\n';
        else
            node.appendLiteral(text);
        return true;
    });
    return text;
}

} // namespace

QString MarkdownPlainTextRenderer::render(const MarkdownNode &document) {
    MarkdownPlainTextRenderer renderer;
    document.walk([&](const MarkdownNode &node, bool entering) {
        if (entering)
            return renderer.enter(node);
        renderer.leave(node);
        return true;
    });
    return renderer.m_text.trimmed();
}

bool MarkdownPlainTextRenderer::enter(const MarkdownNode &node) {
    if (m_frames.empty()) {
        push(node, QString(), true, false);
        return true;
    }
    Frame &parent = m_frames.back();
    if (node == parent.written)
        return false;
    if (parent.separated)
        parent.childWrote = false;
    switch (node.kind()) {
    case Kind::heading:
        writeLine(inlineText(node));
        return false;
    case Kind::paragraph:
        writeLines(inlineText(node));
        return false;
    case Kind::codeBlock:
        writeLines(node.literal());
        return false;
    case Kind::thematicBreak:
        writeLine(QStringLiteral("----"));
        return false;
    case Kind::table:
        table(node);
        return false;
    case Kind::htmlBlock:
        return false;
    case Kind::unorderedList:
    case Kind::orderedList:
        push(node, QString(), false, parent.quoted);
        m_frames.back().number = std::max<qint64>(1, node.listStart());
        return true;
    case Kind::listItem:
        listItem(node);
        return true;
    case Kind::blockQuote:
        push(node, QStringLiteral("> "), true, true);
        return true;
    default:
        push(node, QString(), true, parent.quoted);
        return true;
    }
}

void MarkdownPlainTextRenderer::leave(const MarkdownNode &node) {
    if (m_frames.empty() || !(m_frames.back().node == node))
        return;
    m_prefix.truncate(m_frames.back().prefixLength);
    m_frames.pop_back();
}

void MarkdownPlainTextRenderer::push(const MarkdownNode &node, const QString &addedPrefix, bool separated,
                                     bool quoted) {
    Frame frame;
    frame.node = node;
    frame.prefixLength = m_prefix.size();
    frame.separated = separated;
    frame.quoted = quoted;
    m_prefix += addedPrefix;
    frame.childPrefixLength = m_prefix.size();
    m_frames.push_back(frame);
}

// The first paragraph of an item stays on the marker line as one line (a hard break inside it
// continues at the left margin); the item's other blocks follow, indented under the text, without
// empty lines between them.
void MarkdownPlainTextRenderer::listItem(const MarkdownNode &item) {
    Frame &list = m_frames.back();
    const QString marker = list.node.kind() == Kind::orderedList
                               ? QString::number(list.number++) + QStringLiteral(". ")
                               : QStringLiteral("\u2022 ");
    const MarkdownNode first = item.firstChild();
    const bool paragraphFirst = first && first.kind() == Kind::paragraph;
    writeLine(paragraphFirst ? marker + inlineText(first) : marker.trimmed());
    push(item, QString(marker.size(), u' '), false, false);
    if (paragraphFirst)
        m_frames.back().written = first;
}

void MarkdownPlainTextRenderer::table(const MarkdownNode &table) {
    struct Cell {
        QString text;
        qsizetype length;
    };
    std::vector<std::vector<Cell>> rows;
    std::vector<qsizetype> widths;
    for (MarkdownNode row = table.firstChild(); row; row = row.nextSibling()) {
        std::vector<Cell> &cells = rows.emplace_back();
        for (MarkdownNode cell = row.firstChild(); cell; cell = cell.nextSibling()) {
            QString text = inlineText(cell);
            const qsizetype length = perceivedLength(text);
            cells.push_back(Cell{std::move(text), length});
            if (widths.size() < cells.size())
                widths.push_back(0);
            widths[cells.size() - 1] = std::max(widths[cells.size() - 1], length);
        }
    }
    if (widths.empty())
        return;
    for (size_t r = 0; r < rows.size(); ++r) {
        QString line = m_prefix;
        for (size_t j = 0; j < widths.size(); ++j) {
            if (j > 0)
                line += u"  ";
            const Cell cell = j < rows[r].size() ? rows[r][j] : Cell{QString(), 0};
            line += cell.text;
            line += QString(widths[j] - cell.length, u' ');
        }
        separateBlocks();
        appendLine(withoutTrailingSpaces(std::move(line)));
        if (r == 0) {
            QStringList rule;
            for (const qsizetype width : widths)
                rule.append(QString(width, u'-'));
            writeLine(rule.join(u"  "));
        }
    }
}

void MarkdownPlainTextRenderer::writeLines(QStringView text) {
    for (const QStringView piece : text.split(u'\n'))
        writeLine(piece);
}

// Inside a block quote an empty line is the marker alone, without its space.
void MarkdownPlainTextRenderer::writeLine(QStringView content) {
    separateBlocks();
    if (content.isEmpty() && m_frames.back().quoted)
        appendLine(QStringView(m_prefix).chopped(1));
    else
        appendLine(m_prefix, content);
}

void MarkdownPlainTextRenderer::appendLine(QStringView prefix, QStringView content) {
    if (m_wroteLine)
        m_text += u'\n';
    m_wroteLine = true;
    m_text += prefix;
    m_text += content;
}

// Before the first line of a block: one empty line in every enclosing sequence of blocks where an
// earlier block wrote something, outermost first.
void MarkdownPlainTextRenderer::separateBlocks() {
    std::size_t first = m_frames.size();
    while (first > 0 && !m_frames[first - 1].childWrote)
        --first;
    for (std::size_t i = first; i < m_frames.size(); ++i) {
        Frame &frame = m_frames[i];
        frame.childWrote = true;
        if (!frame.separated)
            continue;
        if (frame.wroteBefore) {
            const QStringView prefix = QStringView(m_prefix).left(frame.childPrefixLength);
            appendLine(frame.quoted ? prefix.chopped(1) : prefix);
        }
        frame.wroteBefore = true;
    }
}
