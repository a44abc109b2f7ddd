// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/MarkdownNode.h"

#include <QtGlobal>

class QString;

// The tree of one Markdown text, parsed with smart punctuation and the table, strikethrough and
// task-list syntax extensions. Owns every node and frees them all with the document.
class MarkdownDocument final {
    Q_DISABLE_COPY_MOVE(MarkdownDocument)
public:
    explicit MarkdownDocument(const QString &markdown);
    ~MarkdownDocument();

    MarkdownNode root() const;

private:
    cmark_node *m_root = nullptr;
};
