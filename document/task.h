// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

/**
 * One to-do found in a note body by TaskExtractor. Built on demand, never
 * stored.
 */
struct Task
{
    /// Where an item came from: the values of Task::source (those of TodoLine::Source).
    enum Source {
        ChecklistLine = 0,
        CheckboxText = 1,
        TodoLine = 2,
    };

    /// "<note id>_<line index>_<first 8 hex digits of the MD5 of the text>":
    /// the same as long as the note, the line index and the text stay the same.
    QString id;
    QString noteId;
    /// The item text, trimmed.
    QString text;
    bool isCompleted = false;
    int source = ChecklistLine;
    /// Index of the item's line in the note, from 0.
    int lineIndex = 0;
    /// Position where the line starts, counting every text character (UTF-16
    /// unit, as the editor document does), every embed and every line feed as one.
    int charOffset = 0;
    /// Never set by the extractor.
    std::optional<QDate> dueDate;
    /// Never set by the extractor.
    QString dueDatePhrase;
    /// When the item was extracted, in UTC.
    QDateTime extractedAt;
    /// The note's update time as the caller passed it.
    QDateTime noteUpdatedAt;
};
