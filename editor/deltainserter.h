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
 * The pasted lines are inserted as a document fragment is: the first pasted
 * line joins the text before the caret, and that line keeps its own
 * attributes (heading, list, check mark, code, quote, alignment); without
 * text before the caret, the line is the pasted one with its attributes.
 * The lines in between keep theirs. Text that joins a line of another kind
 * takes that line's look, so that what is shown is what is saved. Tables are
 * rebuilt from their cell contents. Inside a table cell, which holds only
 * text, the plain text is inserted.
 */
class DeltaInserter
{
public:
    enum class Mode {
        /// Operations copied from an editor: line ends are pasted as they
        /// were copied, the last one included; the text after the caret keeps
        /// the attributes of its line.
        Exact,
        /// Operations converted from HTML or Markdown: trailing empty lines
        /// are not pasted, and the last pasted line takes the text after the
        /// caret and keeps its attributes; a single line without a line end
        /// is inline text, whose line keeps its attributes unless it is
        /// otherwise empty.
        Fragment,
    };

    /// False when there was nothing to insert (the document is unchanged).
    static bool insert(QTextCursor &cursor, const QJsonArray &ops, Mode mode);

    /// Whether the last operation that inserts something ends with a line feed.
    static bool endsWithLineEnd(const QJsonArray &ops);
};
