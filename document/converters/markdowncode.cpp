// SPDX-License-Identifier: MIT
#include "document/converters/markdowncode.h"

#include <algorithm>

namespace MarkdownReader {

namespace {

// A tab advances the column to the next multiple of four: from column 1 a tab reaches 4, from 4 it
// reaches 8.
constexpr int TabStop = 4;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

void CodeBlock::begin(const char *sourceBegin, const char *sourceEnd)
{
    m_sourceBegin = sourceBegin;
    m_sourceEnd = sourceEnd;
    m_lines.clear();
    m_lineOpen = false;
}

// A piece whose pointer lies outside the source is text md4c made itself: a lone line feed that
// ends the line, or spaces that stand for indentation.
void CodeBlock::add(const char *text, unsigned size)
{
    if (!m_lineOpen) {
        m_lines.emplace_back();
        m_lineOpen = true;
    }
    Line &line = m_lines.back();
    if (!inSource(text)) {
        if (size == 1 && *text == '\n') {
            m_lineOpen = false;
            return;
        }
        // Indentation, which md4c makes of spaces, comes before the line's content.
        if (line.content.isEmpty() &&
            std::all_of(text, text + size, [](char c) { return c == ' '; })) {
            line.indent += int(size);
            return;
        }
    } else if (!line.start && line.content.isEmpty()) {
        line.start = text;
    }
    line.content.append(text, qsizetype(size));
}

const char *CodeBlock::lineStart(const char *at) const
{
    while (at > m_sourceBegin && !isLineEnd(at[-1]))
        --at;
    return at;
}

const char *CodeBlock::lineEnd(const char *at) const
{
    while (at < m_sourceEnd && !isLineEnd(*at))
        ++at;
    return at;
}

// A line may end in CRLF, CR or LF, and each counts as one line end; at the end of the source this
// returns the end itself.
const char *CodeBlock::nextLine(const char *at) const
{
    at = lineEnd(at);
    if (at < m_sourceEnd && *at == '\r')
        ++at;
    else if (at < m_sourceEnd)
        return at + 1;
    if (at < m_sourceEnd && *at == '\n')
        ++at;
    return at;
}

const char *CodeBlock::previousLine(const char *at) const
{
    if (at <= m_sourceBegin)
        return nullptr;
    // Steps back over the previous line's end, counting CRLF as one, before looking for that
    // line's start.
    --at;
    if (*at == '\n' && at > m_sourceBegin && at[-1] == '\r')
        --at;
    return lineStart(at);
}

bool CodeBlock::indentationFromSource(const Line &line, const char *physicalLine,
                                      QByteArray *indentation) const
{
    // The content begins after the line's white space; a line of nothing but white space
    // has its content at its end.
    const char *end = lineEnd(physicalLine);
    // With no source position, only an empty line can be placed, and its content counts from its
    // end.
    const char *content = line.start;
    if (!content) {
        if (!line.content.isEmpty())
            return false;
        content = end;
    }
    if (content < physicalLine || content > end)
        return false;
    int column = 0;
    for (const char *at = physicalLine; at < content; ++at)
        column = *at == '\t' ? (column / TabStop + 1) * TabStop : column + 1;
    // The indentation md4c reported is the last columns before the content.
    const int first = column - line.indent;
    column = 0;
    for (const char *at = physicalLine; at < content; ++at) {
        const int next = *at == '\t' ? (column / TabStop + 1) * TabStop : column + 1;
        if (next > first) {
            // Anything but a space or tab among the kept columns means the line does not match,
            // and the reported spaces are used.
            if (*at != ' ' && *at != '\t')
                return false;
            if (column >= first)
                indentation->append(*at);
            else
                indentation->append(QByteArray(next - first, ' '));
        }
        column = next;
    }
    return true;
}

QString CodeBlock::finish()
{
    // The lines of a code block are lines of the source one after another: one line whose
    // place is known places them all.
    const auto anchor = std::find_if(m_lines.begin(), m_lines.end(),
                                     [](const Line &line) { return line.start != nullptr; });
    const char *physical = nullptr;
    if (anchor != m_lines.end()) {
        physical = lineStart(anchor->start);
        // Steps back once for each line before the anchor, to reach the block's first source line.
        for (auto line = anchor; line != m_lines.begin() && physical; --line)
            physical = previousLine(physical);
    }
    QByteArray text;
    for (const Line &line : m_lines) {
        QByteArray indentation;
        // Lines that cannot be placed keep md4c's indentation as spaces.
        if (!physical || !indentationFromSource(line, physical, &indentation))
            indentation = QByteArray(line.indent, ' ');
        text += indentation + line.content + '\n';
        if (physical)
            physical = physical < m_sourceEnd ? nextLine(physical) : nullptr;
    }
    m_lines.clear();
    return QString::fromUtf8(text);
}

} // namespace MarkdownReader
