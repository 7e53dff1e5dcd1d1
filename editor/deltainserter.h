// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>

QT_BEGIN_NAMESPACE
class QTextCursor;
QT_END_NAMESPACE

/**
 * Inserts note-body operations at a cursor of an editor document, as one undo
 * step; a selection is replaced. The operations are first built into a
 * temporary DeltaDocument, so that the inserted text has the same block and
 * character properties as a loaded note, then copied in line by line.
 *
 * Lines follow the body format: a line takes the attributes of the line end
 * that closes it. A pasted line end splits the line at the caret, and the
 * line it closes gets the pasted line's attributes (heading, list, check
 * mark, code, quote, alignment); the text after the caret keeps the
 * attributes of its own line. Tables are rebuilt from their cell contents.
 * Inside a table cell, which holds only text, the plain text is inserted.
 */
class DeltaInserter
{
public:
    enum class Mode {
        /// Operations copied from an editor: line ends are pasted as they
        /// were copied, the last one included.
        Exact,
        /// Operations converted from HTML or Markdown: trailing empty lines
        /// are not pasted, and the last line joins the text after the caret
        /// (taking the pasted line's attributes only when that line is otherwise empty).
        Fragment,
    };

    /// False when there was nothing to insert (the document is unchanged).
    static bool insert(QTextCursor &cursor, const QJsonArray &ops, Mode mode);

    /// Whether the last operation that inserts something ends with a line feed.
    static bool endsWithLineEnd(const QJsonArray &ops);
};
