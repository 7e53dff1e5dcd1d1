// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

/**
 * Keeps HTML from nesting deeper than Qt's HTML reader can take in reasonable time. The
 * reader looks at every enclosing element of each element it reads, so a text of many
 * opening tags that are never closed ("<b><b><b>…", "<script>x<script>x…") takes time
 * in the square of its length: a megabyte of them holds the window for minutes.
 *
 * limit() follows the elements as the reader nests them (an element goes inside the one
 * before it until a closing tag of its name ends it; a paragraph, list item, table row or
 * cell, or definition term ends the one it would otherwise go inside, and elements that
 * have no content never hold others) and takes out every opening tag that would go
 * deeper than the limit, with its closing tag; the text inside stays. Where the reader
 * ends an element early in ways not followed here, the depth counted is less than the
 * reader's, never more, so text that nests no deeper than the limit comes out unchanged.
 */
class HtmlNesting
{
public:
    /// Far deeper than any page or document nests its elements.
    static constexpr int MaximumDepth = 100;
    /// The most items of one list the reader is given.
    static constexpr int MaximumListItems = 16;

    /**
     * `html` with no element deeper than `maximumDepth` and no list longer than
     * MaximumListItems; the text itself when there is none. `blockEnds`, when given,
     * receives the places in the result, in order, where a block ends with no element
     * open: the text can be read in parts cut there, each part making its own blocks.
     */
    static QString limit(const QString &html, int maximumDepth = MaximumDepth,
                         QList<qsizetype> *blockEnds = nullptr);
};
