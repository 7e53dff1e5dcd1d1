// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>

struct sqlite3;
class Database;

/// What the sidebar counts: the notes outside the trash of every notebook, and those in it.
struct NoteCounts
{
    /// Notes not in the trash per notebook id; the "" entry counts all of them. A notebook
    /// whose notes are all in the trash has no entry.
    QHash<QString, int> byNotebook;
    /// The notes in the trash.
    int deleted = 0;

    /// Both counts, read on the store's connection.
    static NoteCounts read(const Database *database);
    /// Both counts, read on a SQLite connection of the caller's own (a reader on another
    /// thread); `bytesAreUtf8` tells whether the file keeps its text as UTF-8.
    static NoteCounts readOn(sqlite3 *connection, bool bytesAreUtf8);

    /// The first of them alone, read on the store's connection.
    static QHash<QString, int> byNotebookOf(const Database *database);
    /// The second of them alone, read on the store's connection.
    static int deletedOf(const Database *database);
};
