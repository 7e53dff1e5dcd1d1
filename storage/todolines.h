// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

/**
 * One to-do line of a note body: a checklist line, a check box written as text
 * ("- [ ] call back", "- [x] done") or a line starting with "TODO:".
 */
struct TodoLine
{
    /// Where a to-do came from.
    enum Source {
        ChecklistLine = 0,
        CheckboxText = 1,
        TodoText = 2,
    };

    /// Index of the line in the note, from 0.
    int lineIndex = 0;
    /// Position where the line starts, counting every text character (UTF-16 unit), every
    /// embed and every line feed as one.
    int charOffset = 0;
    int source = ChecklistLine;
    bool isCompleted = false;
    /// The to-do's text, trimmed; never empty.
    QString text;

    bool operator==(const TodoLine &other) const
    {
        return lineIndex == other.lineIndex && charOffset == other.charOffset &&
               source == other.source && isCompleted == other.isCompleted && text == other.text;
    }
};

/**
 * Finds the to-do lines of a note body (Delta JSON). The lines are counted by the line
 * feeds of text inserts; a line is a to-do when the line feed that ends it carries the
 * "list" attribute "checked" or "unchecked", or when its text, trimmed, is a check box
 * written as text or starts with "TODO:" (in any case). Text after the last line feed is
 * never a to-do, nor is a line whose to-do text would be empty.
 *
 * Kept in storage so that the store can keep the to-dos of every body it writes; the
 * to-do extractor of the document model reads bodies through it.
 */
class TodoLines
{
public:
    /// The to-dos of a body in line order; none for a body that is not a Delta JSON array.
    static QList<TodoLine> read(const QString &body);

    /**
     * False when the body surely holds no to-do: it spells neither "checked", "TODO:" (in
     * any case) nor a bracket after its first, not even with an escape. Bodies that pass
     * are read whole.
     */
    static bool mayHoldTodos(const QString &body);
};
