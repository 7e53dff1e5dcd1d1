// SPDX-License-Identifier: MIT
#include "storage/notecounts.h"

#include "storage/rowcursor.h"

namespace {

// Counted from idx_notes_notebook_summary_list alone, without visiting the notes; notebooks
// whose notes are all in the trash have no group.
const QString ByNotebookSql = QStringLiteral(
    "SELECT notebook_id, SUM(deleted_at IS NULL) AS live FROM notes GROUP BY notebook_id "
    "HAVING live > 0");
const QString DeletedSql =
    QStringLiteral("SELECT count(*) FROM notes WHERE deleted_at IS NOT NULL");

QHash<QString, int> byNotebookFrom(RowCursor &query)
{
    QHash<QString, int> counts;
    int total = 0;
    while (query.next()) {
        const int count = int(query.integer(1));
        counts.insert(query.text(0), count);
        total += count;
    }
    if (query.hasFailed())
        return {};
    // The "" entry is what All Notes shows: every note outside the trash.
    counts.insert(QString(""), total);
    return counts;
}

int countFrom(RowCursor &query)
{
    return query.next() ? int(query.integer(0)) : 0;
}

} // namespace

NoteCounts NoteCounts::read(const Database *database)
{
    return {byNotebookOf(database), deletedOf(database)};
}

NoteCounts NoteCounts::readOn(sqlite3 *connection, bool bytesAreUtf8)
{
    NoteCounts counts;
    {
        RowCursor query(connection, bytesAreUtf8, ByNotebookSql);
        counts.byNotebook = byNotebookFrom(query);
    }
    RowCursor query(connection, bytesAreUtf8, DeletedSql);
    counts.deleted = countFrom(query);
    return counts;
}

QHash<QString, int> NoteCounts::byNotebookOf(const Database *database)
{
    RowCursor query(database, ByNotebookSql);
    return byNotebookFrom(query);
}

int NoteCounts::deletedOf(const Database *database)
{
    RowCursor query(database, DeletedSql);
    return countFrom(query);
}
