// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace MarkdownReader {

/**
 * The lines of a code block as the source holds them. md4c hands a code line's indentation
 * over as spaces, so a tab in a Makefile or Go source would become four; the rest of each
 * line comes straight from the source. Each line is found again in the source, and its
 * indentation is taken from there: only what the block's container and the fence's own
 * indentation take away is removed, and a tab of which they take a part leaves the
 * columns that remain of it as spaces.
 */
class CodeBlock
{
public:
    /// Starts a block of the source text between `begin` and `end`.
    void begin(const char *sourceBegin, const char *sourceEnd);
    /// A piece of the block's text as md4c reports it.
    void add(const char *text, unsigned size);
    /// The block's text, each line ending with a line feed.
    QString finish();

private:
    struct Line
    {
        int indent = 0;              ///< columns of indentation md4c reported
        QByteArray content;          ///< the rest, as md4c reported it
        const char *start = nullptr; ///< where the content begins in the source, if known
    };

    bool inSource(const char *text) const { return text >= m_sourceBegin && text < m_sourceEnd; }
    const char *lineStart(const char *at) const;
    const char *lineEnd(const char *at) const;
    /// The start of the line after the one at `at`, and of the one before; null for none.
    const char *nextLine(const char *at) const;
    const char *previousLine(const char *at) const;
    bool indentationFromSource(const Line &line, const char *physicalLine,
                               QByteArray *indentation) const;

    const char *m_sourceBegin = nullptr;
    const char *m_sourceEnd = nullptr;
    std::vector<Line> m_lines;
    bool m_lineOpen = false;
};

} // namespace MarkdownReader
