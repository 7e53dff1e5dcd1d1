// SPDX-License-Identifier: MIT
#pragma once

#include "document/converters/deltawalk.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * Writes the text of one line of a note as Markdown that reads back as the same text and
 * formatting: characters that Markdown would take for markup are escaped where it would
 * take them (and only there), emphasis markers keep white space outside them, code is
 * innermost with a backtick fence that its text cannot close, underline is written as
 * <u>, and links and images whose addresses hold spaces or brackets are written in
 * angle brackets. Each line is read back, in its place, with MarkdownReader; where markers would be
 * read otherwise (next to punctuation, say), HTML tags are written instead.
 */
namespace MarkdownInlineWriter {

/// Where the line stands; it decides which constructs a line's start must avoid.
enum class Place {
    Paragraph, ///< a paragraph or quote line: block markers at its start are escaped
    ListItem,  ///< the text after "- " or "1. ": a task marker is escaped too
    TaskItem,  ///< the text after "- [ ] ": it begins inside a paragraph already
    Heading,   ///< the text after "# ": one line, line breaks as <br>
    TableCell, ///< one line, pipes escaped, line breaks as <br>
};

/**
 * The Markdown of a line's text. Line breaks (U+2028) in a paragraph or list item end a
 * line of the result with a backslash; the caller puts the container's prefix before
 * each of the lines. Trailing white space is left out.
 */
QStringList write(const QList<DeltaWalk::Segment> &segments, Place place);

/// A code fence's info string, escaped as it is read back.
QString infoString(const QString &info);

} // namespace MarkdownInlineWriter
