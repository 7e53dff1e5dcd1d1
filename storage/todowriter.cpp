// SPDX-License-Identifier: MIT
#include "storage/todowriter.h"

#include "storage/sqlstatement.h"
#include "storage/todolines.h"

#include <QSqlError>

namespace {

// Clearing the note's rows first makes each write replace the stored to-dos rather than add to
// them.
const char ClearSql[] = "DELETE FROM note_todos WHERE note_rowid = ?";
// OR REPLACE keeps a single scan mark per note row, however often its body is written.
const char ScanSql[] = "INSERT OR REPLACE INTO note_todo_scans (note_rowid) VALUES (?)";
const char TodoSql[] = "INSERT INTO note_todos (note_rowid, line_index, source, is_completed, "
                       "text) VALUES (?, ?, ?, ?, ?)";

} // namespace

TodoWriter::TodoWriter(const QSqlDatabase &db) : m_clear(db), m_scan(db), m_todo(db)
{
    // The && chain stops at the first statement that fails to prepare, so the later ones stay
    // unprepared and the writer refuses every write.
    m_prepared = m_clear.prepare(QLatin1String(ClearSql)) &&
                 m_scan.prepare(QLatin1String(ScanSql)) && m_todo.prepare(QLatin1String(TodoSql));
}

bool TodoWriter::fail(const QSqlQuery &query, QString *errorText)
{
    *errorText = query.lastError().text();
    return false;
}

bool TodoWriter::write(qint64 rowId, const QString &body, QString *errorText)
{
    if (!m_prepared) {
        // The reason given is the error of the first statement that set one; the generic text
        // covers the case where none did.
        for (const QSqlQuery *query : {&m_clear, &m_scan, &m_todo}) {
            if (query->lastError().isValid())
                return fail(*query, errorText);
        }
        *errorText = QStringLiteral("the to-do statements could not be prepared");
        return false;
    }
    if (!SqlStatement::executePrepared(m_clear, {rowId}))
        return fail(m_clear, errorText);
    // A body with no to-dos inserts nothing, but it still gets its scan mark below, so the store
    // records that the note has none.
    const QList<TodoLine> todos = TodoLines::read(body);
    for (const TodoLine &todo : todos) {
        if (!SqlStatement::executePrepared(
                m_todo, {rowId, todo.lineIndex, todo.source, todo.isCompleted ? 1 : 0, todo.text}))
            return fail(m_todo, errorText);
    }
    // The mark goes in after the to-dos, so a failed insert returns before the note is marked as
    // scanned.
    if (!SqlStatement::executePrepared(m_scan, {rowId}))
        return fail(m_scan, errorText);
    return true;
}
