// SPDX-License-Identifier: MIT
#pragma once

#include "storage/note.h"
#include "storage/notesummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class NoteRepository;

/**
 * What the rows of a note list show, one entry per row in list order, and the note list's
 * item data roles worked out from them on demand: only the rows that are painted or asked
 * for do any work.
 *
 * The rows come in two kinds. Rows given as notes or summaries keep what each row shows of
 * its note and nothing else, so a list never holds on to bodies. Rows given as row ids
 * (NoteRepository::rowIds() and its kin) hold the row id alone and read a row's summary from
 * the repository when the row is first asked for, a page of neighbouring rows at a time,
 * keeping no more than a few screens of them: a list of every note then costs a number per
 * note. Those rows show the notes as they are when read; the owner rebuilds the list after
 * every change of the notes, which starts the reading afresh.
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
    /// The rows of the notes with those row ids, read from `notes` when asked for.
    NoteRows(std::vector<qint64> rowIds, const NoteRepository *notes,
             NotebookNameResolver resolver);

    qsizetype size() const;
    /// The row ids of rows of row ids; empty for rows of notes or summaries.
    const std::vector<qint64> &rowIds() const { return m_rowIds; }
    /// The first row of the note with that id; -1 when none.
    qsizetype indexOf(const QString &noteId) const;

    /// The value of one of the note list's roles for a row; invalid for other roles, and
    /// for every role of a row whose note is gone.
    QVariant data(qsizetype row, int role) const;

private:
    struct Titles
    {
        QString title;
        QString preview;
        bool titleWasEmpty = false;
    };
    static Titles titles(const NoteSummary &record);
    QString notebookName(const QString &notebookId) const;
    /// What the row shows; null when its note is gone.
    const NoteSummary *record(qsizetype row) const;

    QList<NoteSummary> m_records; ///< what each row shows of its note, for rows of notes
    std::vector<qint64> m_rowIds; ///< the note of each row, for rows of row ids
    const NoteRepository *m_notes = nullptr;
    /// The summaries of rows of row ids read so far, by row id; a note that is gone is
    /// kept as a summary without id.
    mutable QHash<qint64, NoteSummary> m_read;
    NotebookNameResolver m_resolver;
    /// The resolver's answers so far: it is asked once per notebook.
    mutable QHash<QString, QString> m_notebookNames;
};
