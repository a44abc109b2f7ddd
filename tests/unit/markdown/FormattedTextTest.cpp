// SPDX-License-Identifier: MIT
#include "markdown/FormattedText.h"

#include <gtest/gtest.h>

namespace {

// Every expected HTML output is a full document: this prefix, the row's body, then the suffix.
const std::string prefix = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>)";
const std::string suffix = "</body></html>";

// One row holds the Markdown input, the expected plain text and the expected HTML body that goes
// between prefix and suffix.
struct Case {
    const char *markdown;
    const char *plainText;
    const char *body;
};

// Markdown in, plain text and HTML body out; each row is a construct that a careless renderer gets wrong.
const Case cases[] = {
    {"", "", ""},
    {"# Title", "Title", "<h1>Title</h1>"},
    {"##### Deep *one*", "Deep one", "<h3>Deep <em>one</em></h3>"},
    {"A\n\nB", "A\n\nB", "<p>A</p><p>B</p>"},
    {"one\ntwo", "one two", "<p>one two</p>"},
    {"one  \ntwo", "one\ntwo", "<p>one<br>two</p>"},
    {"1. a\n2. b", "1. a\n2. b", "<ol><li>a</li><li>b</li></ol>"},
    {"- a\n\n- b", "\u2022 a\n\u2022 b", "<ul><li>a</li><li>b</li></ul>"},
    {"0. a\n1. b", "1. a\n2. b", "<ol><li>a</li><li>b</li></ol>"},
    {"7. a\n8. b", "7. a\n8. b", "<ol><li>a</li><li>b</li></ol>"},
    {"- a\n  - b", "\u2022 a\n  \u2022 b", "<ul><li><p>a</p><ul><li>b</li></ul></li></ul>"},
    {"10. a\n\n    b\n\n    > c", "10. a\n    b\n    > c",
     "<ol><li><p>a</p><p>b</p><blockquote><p>c</p></blockquote></li></ol>"},
    {"- a\\\n  b", "\u2022 a\nb", "<ul><li>a<br>b</li></ul>"},
    {"1. ```\n   code\n   ```", "1.\n   code", "<ol><li><pre><code>code\n</code></pre></li></ol>"},
    {"-", "\u2022", "<ul><li></li></ul>"},
    {"- [ ] call back\n- [x] done", "\u2022 call back\n\u2022 done",
     "<ul><li>call back</li><li>done</li></ul>"},
    {"~~old~~ new", "old new", "<p>old new</p>"},
    {"```swift\nx < y\n```\nafter", "x < y\n\n\nafter", "<pre><code>x &lt; y\n</code></pre><p>after</p>"},
    {"```\n  indented\n```", "indented", "<pre><code>  indented\n</code></pre>"},
    {"| a | bb |\n|---|---|\n| ccc | d |", "a    bb\n---  --\nccc  d",
     "<table><tr><th>a</th><th>bb</th></tr><tr><td>ccc</td><td>d</td></tr></table>"},
    {"| e\u0301 | x |\n|:-:|--:|\n| \U0001F44D\U0001F3FD | y |", "e\u0301  x\n-  -\n\U0001F44D\U0001F3FD  y",
     "<table><tr><th>e\u0301</th><th>x</th></tr><tr><td>\U0001F44D\U0001F3FD</td><td>y</td></tr></table>"},
    // Widths count what a reader sees as one character, also where an emoji or a flag meets Thai,
    // Devanagari (a conjunct is one) or Khmer.
    {"| \U0001F44D \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 | x |\n|---|---|\n| ab | y |",
     "\U0001F44D \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35  x\n------  -\nab      y",
     "<table><tr><th>\U0001F44D "
     "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35</th><th>x</th></tr><tr><td>ab</td><td>y</td></tr>"
     "</table>"},
    {"| \U0001F1E9\U0001F1EA \u0928\u092E\u0938\u094D\u0924\u0947 | x |\n|---|---|\n| ab | y |",
     "\U0001F1E9\U0001F1EA \u0928\u092E\u0938\u094D\u0924\u0947  x\n-----  -\nab     y",
     "<table><tr><th>\U0001F1E9\U0001F1EA "
     "\u0928\u092E\u0938\u094D\u0924\u0947</th><th>x</th></tr><tr><td>ab</td>"
     "<td>y</td></tr></table>"},
    {"| \U0001F600\u1781\u17D2\u1798\u17C2\u179A | x |\n|---|---|\n| ab | y |",
     "\U0001F600\u1781\u17D2\u1798\u17C2\u179A  x\n----  -\nab    y",
     "<table><tr><th>\U0001F600\u1781\u17D2\u1798\u17C2\u179A</th><th>x</th></tr><tr><td>ab</td><td>y</td></"
     "tr>"
     "</table>"},
    {"- x\n\n  | a | b |\n  |---|---|\n  | 1 |  |", "\u2022 x\n  a  b\n  -  -\n  1",
     "<ul><li><p>x</p><table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td></td></tr></table></li></ul>"},
    {"[guide](docs/a&b \"title\")", "guide", "<p><a href=\"docs/a&amp;b\">guide</a></p>"},
    {"[x](<a\"b>) and ![alt *text*](p.png)", "x and alt text",
     "<p><a href=\"a&quot;b\">x</a> and alt <em>text</em></p>"},
    {"`a<b \"c\"`", "a<b \"c\"", "<p><code>a&lt;b \"c\"</code></p>"},
    {"say <b>hi</b> now", "say hi now", "<p>say hi now</p>"},
    {"a\n\n<div>\n<script>x()</script>\n</div>\n\nb", "a\n\nb", "<p>a</p><p>b</p>"},
    {"<!-- only -->", "", ""},
    {"> a\n>\n> b\n\n---\n\n> - c", "> a\n>\n> b\n\n----\n\n> \u2022 c",
     "<blockquote><p>a</p><p>b</p></blockquote><hr><blockquote><ul><li>c</li></ul></blockquote>"},
    {"\"word\" it's 'so'... ok", "\u201Cword\u201D it\u2019s \u2018so\u2019\u2026 ok",
     "<p>\u201Cword\u201D it\u2019s \u2018so\u2019\u2026 ok</p>"},
    {"pages 10--12, wait---what", "pages 10 to 12, wait, what", "<p>pages 10 to 12, wait, what</p>"},
    {"see https://example.com/a&b", "see https://example.com/a&b", "<p>see https://example.com/a&amp;b</p>"},
};

} // namespace

// The rows pin down several behaviours. Headings are capped at h3, and an ordered list starting at
// 0 is renumbered while one starting at 7 is kept. Raw HTML, task boxes and link titles are
// dropped. A double dash becomes "to" and a triple dash a comma. Plain table columns are padded to
// the widest cell, counted in what reads as single characters, with two spaces between columns.
TEST(FormattedTextTest, RendersEachConstruct) {
    for (const Case &c : cases) {
        const FormattedText result = FormattedText::fromMarkdown(QString::fromUtf8(c.markdown));
        EXPECT_EQ(result.plainText.toStdString(), c.plainText) << c.markdown;
        // The body must match exactly, including escaping. An ampersand becomes &amp; in an href
        // and in bare text, and < becomes &lt; inside code, while quotes inside code stay as
        // typed.
        EXPECT_EQ(result.html.toStdString(), prefix + c.body + suffix) << c.markdown;
    }
}

// 150 levels still render exactly. Quotes repeat their marker in plain text and nest one
// blockquote per level.
TEST(FormattedTextTest, DeepNestingRendersInFull) {
    const int depth = 150;
    const FormattedText quotes =
        FormattedText::fromMarkdown(QStringLiteral("> ").repeated(depth) + QStringLiteral("deep words"));
    EXPECT_EQ(quotes.plainText, QStringLiteral("> ").repeated(depth) + QStringLiteral("deep words"));
    EXPECT_EQ(quotes.html.toStdString(),
              prefix + QStringLiteral("<blockquote>").repeated(depth).toStdString() + "<p>deep words</p>" +
                  QStringLiteral("</blockquote>").repeated(depth).toStdString() + suffix);

    // Each "- " opens a list inside the previous one, so the input begins with 150 nested lists.
    const FormattedText lists =
        FormattedText::fromMarkdown(QStringLiteral("- ").repeated(depth) + QStringLiteral("item"));
    // Each nested list level indents two spaces, so the innermost item at level 150 follows 2 *
    // 149 = 298 spaces.
    EXPECT_TRUE(lists.plainText.endsWith(QString(2 * (depth - 1), u' ') + QStringLiteral("\u2022 item")));
    // One <ul><li> per level shows that no level was flattened.
    EXPECT_EQ(lists.html.count(QStringLiteral("<ul><li>")), depth);
}

TEST(FormattedTextTest, AbsurdNestingKeepsTextAndWrapper) {
    // Far deeper than any reply: rendered without recursion, so nothing can overflow the stack.
    const QString inputs[] = {
        QStringLiteral("> ").repeated(20000) + QStringLiteral("deep words"),
        QStringLiteral("> - 1. ").repeated(5000) + QStringLiteral("deep words"),
        QString(20000, u'*') + QStringLiteral("deep words") + QString(20000, u'*'),
    };
    // At these depths only the surviving words and the document wrapper are checked, not the exact
    // structure. The third input wraps the words in 20000 emphasis markers on each side.
    for (const QString &markdown : inputs) {
        const FormattedText result = FormattedText::fromMarkdown(markdown);
        EXPECT_TRUE(result.plainText.endsWith(u"deep words"));
        EXPECT_TRUE(result.html.startsWith(QString::fromStdString(prefix)));
        EXPECT_TRUE(result.html.contains(u"deep words"));
        EXPECT_TRUE(result.html.endsWith(QString::fromStdString(suffix)));
    }
}
