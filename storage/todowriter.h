// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlQuery>
#include <QString>

class QSqlDatabase;

/**
 * Stores the to-dos of note bodies in the to-do store (`note_todos`, with the note's row in
 * `note_todo_scans` saying they are there), for the to-do list. NoteRepository writes them
 * with each body, in the same unit of work, so that the store never holds to-dos of a body
 * that is not stored; the triggers of the store drop them when anything else changes a body.
 * Its statements are prepared once for as many notes as it is given.
 */
class TodoWriter
{
public:
    explicit TodoWriter(const QSqlDatabase &db);

    /// Stores the to-dos of `body` as those of the note at `rowId`, in place of any stored;
    /// false, with the reason in `errorText`, when the database refuses.
    bool write(qint64 rowId, const QString &body, QString *errorText);

private:
    bool fail(const QSqlQuery &query, QString *errorText);

    QSqlQuery m_clear;
    QSqlQuery m_scan;
    QSqlQuery m_todo;
    bool m_prepared = false;
};
