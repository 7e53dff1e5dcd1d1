// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/**
 * Decides whether pasted plain text is really HTML or Markdown, so that text
 * copied from a source view or a Markdown file keeps its formatting. The
 * patterns are compiled once, on first use.
 */
class PasteSniffer
{
public:
    /// Starts with "<" after trimming and names an HTML document or a common
    /// HTML element (case-insensitive).
    static bool looksLikeHtml(const QString &text);
    /// Holds a Markdown heading, list item, quote, code fence, table row,
    /// inline link, or rule line.
    static bool looksLikeMarkdown(const QString &text);
};
