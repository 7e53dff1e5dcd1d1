// SPDX-License-Identifier: MIT
#pragma once

#include "note.h"
#include "notesummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

/**
 * What the rows of a note list show, one record per row in list order, and the note
 * list's item data roles worked out from them on demand: only the rows that are painted
 * or asked for do any work. A record keeps what a row shows of its note and nothing
 * else, so a list of many notes never holds on to their bodies.
 */
class NoteRows
{
public:
    using NotebookNameResolver = std::function<QString(const QString &notebookId)>;

    NoteRows() = default;
    /// The rows of whole notes: what a row shows is taken from each (no body is kept).
    NoteRows(const QList<Note> &notes, NotebookNameResolver resolver);
    /// The rows of summaries, kept as they are (implicitly shared, not copied).
    NoteRows(const QList<NoteSummary> &summaries, NotebookNameResolver resolver);

    qsizetype size() const { return m_records.size(); }
    /// The first row of the note with that id; -1 when none.
    qsizetype indexOf(const QString &noteId) const;

    /// The value of one of the note list's roles for a row; invalid for other roles.
    QVariant data(qsizetype row, int role) const;

private:
    struct Titles
    {
        QString title;
        QString preview;
        bool titleWasEmpty = false;
    };
    Titles titles(qsizetype row) const;
    QString notebookName(const QString &notebookId) const;

    QList<NoteSummary> m_records; ///< what each row shows of its note
    NotebookNameResolver m_resolver;
    /// The resolver's answers so far: it is asked once per notebook.
    mutable QHash<QString, QString> m_notebookNames;
};
