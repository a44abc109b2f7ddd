// SPDX-License-Identifier: MIT
#include "FormattedText.h"

#include "MarkdownDocument.h"
#include "MarkdownHtmlRenderer.h"
#include "MarkdownPlainTextRenderer.h"
#include "SharedConfig.h"

// Parses once and renders the same tree twice, as plain text and as HTML; the document lives until
// both renders have returned.
FormattedText FormattedText::fromMarkdown(const QString &markdown) {
    const MarkdownDocument document(markdown);
    return FormattedText{
        SharedConfig::normalizeDashes(MarkdownPlainTextRenderer::render(document.root())),
        SharedConfig::normalizeDashes(MarkdownHtmlRenderer::render(document.root())),
    };
}
