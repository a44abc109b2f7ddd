// SPDX-License-Identifier: MIT
// Any bytes as a Markdown reply: the conversion must return, keep the document wrapper, and emit no
// markup but its own elements.
#include "markdown/FormattedText.h"

#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

const QString prefix = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>");
const QString suffix = QStringLiteral("</body></html>");

// Text is escaped, so every angle bracket between the wrapper's ends must belong to one of the elements.
bool onlyOwnMarkup(const QString &html) {
    static const QRegularExpression ownTag(
        QStringLiteral("</?(?:h[1-3]|p|ul|ol|li|pre|code|blockquote|table|tr|th|td|strong|em|a)>|<(?:hr|br)>|"
                       "<a href=\"[^\"<>]*\">"));
    const qsizetype end = html.size() - suffix.size();
    for (qsizetype i = prefix.size(); i < end; ++i) {
        if (html[i] == u'>')
            return false;
        if (html[i] != u'<')
            continue;
        const QRegularExpressionMatch tag = ownTag.match(html, i, QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (!tag.hasMatch())
            return false;
        i = tag.capturedEnd() - 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto markdown = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const FormattedText result = FormattedText::fromMarkdown(markdown);
    if (!result.html.startsWith(prefix) || !result.html.endsWith(suffix) || !onlyOwnMarkup(result.html))
        std::abort();
    return 0;
}
