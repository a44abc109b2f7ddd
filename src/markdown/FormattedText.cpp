// SPDX-License-Identifier: MIT
#include "markdown/FormattedText.h"

#include "markdown/MarkdownDocument.h"
#include "markdown/MarkdownHtmlRenderer.h"
#include "markdown/MarkdownPlainTextRenderer.h"
#include "settings/SharedConfig.h"

// The Markdown is parsed once and the same tree is rendered twice. Both renditions pass through
// `normalizeDashes`. The document frees the tree when this function returns.
FormattedText FormattedText::fromMarkdown(const QString &markdown) {
    const MarkdownDocument document(markdown);
    return FormattedText{
        SharedConfig::normalizeDashes(MarkdownPlainTextRenderer::render(document.root())),
        SharedConfig::normalizeDashes(MarkdownHtmlRenderer::render(document.root())),
    };
}
