// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notesummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class Database;
class RowCursor;
struct sqlite3;

/**
 * Reads the NoteSummary lists of NoteRepository. A list reads the columns its rows show
 * and the title and preview stored in `note_summaries`, never a body: only a note whose
 * stored views are missing (its body was written by something other than the repository)
 * has them made from its body, exactly as Note::title() and Note::preview() then do.
 *
 * The long lists (every note, a search that matches most of them) are read as two walks,
 * the list columns from their covering index and the views in row order, joined here by
 * row id; that is about twice as quick as looking each note's views up in the database.
 * The order of every list is ListOrder's, as for whole notes.
 */
class NoteSummaryReader
{
public:
    explicit NoteSummaryReader(const Database *database) : m_database(database) {}

    /// Notes not in the trash, most recently updated first.
    QList<NoteSummary> live() const;
    /// Notes of one notebook ('' for none), not in the trash, most recently updated first.
    QList<NoteSummary> inNotebook(const QString &notebookId) const;
    /// Notes in the trash, most recently trashed first.
    QList<NoteSummary> deleted() const;
    /**
     * Notes not in the trash that match a full-text query, best match first. `ok` tells
     * whether the engine took the query.
     */
    QList<NoteSummary> matching(const QString &match, bool *ok) const;

    /**
     * The same lists as the row ids of their notes, in the same order: light stand-ins for a
     * list that reads a note's summary only when it shows its row (ofRows()).
     */
    std::vector<qint64> liveRowIds() const;
    std::vector<qint64> rowIdsInNotebook(const QString &notebookId) const;
    /**
     * liveRowIds(), or rowIdsInNotebook() for a notebook id that is not null, read on a
     * SQLite connection of the caller's own (a reader on another thread).
     */
    static std::vector<qint64> listRowIdsOn(sqlite3 *connection, bool bytesAreUtf8,
                                            const QString &notebookId);
    std::vector<qint64> matchingRowIds(const QString &match, bool *ok) const;
    /**
     * The first `count` row ids of liveRowIds() (of rowIdsInNotebook() with a notebook id),
     * or with `oldestFirst` the last ones, last first: what the first screen of a list shows,
     * read without walking the whole list.
     */
    std::vector<qint64> firstRowIds(const std::optional<QString> &notebookId, int count,
                                    bool oldestFirst) const;
    /// The summaries of the notes with those row ids; a row id of no note is left out.
    QHash<qint64, NoteSummary> ofRows(const std::vector<qint64> &rowIds) const;

private:
    struct Rows;
    class Hits;
    /// What a list is ordered by.
    enum class OrderBy { Updated, Deleted, Rank };

    QString column(const char *text) const;
    /**
     * Reads the list columns and stored views of the notes that `from` selects, looking each
     * note's views up: for the shorter lists. With `hits`, the rows are ordered by their
     * ranks.
     */
    bool readJoined(Rows &rows, const QString &from, const QVariantList &values,
                    const Hits *hits) const;
    /// The row ids of the notes that `select` (row id, update time) reads, latest first.
    std::vector<qint64> latestFirst(const QString &select, const QVariantList &values) const;
    /// The row ids of the notes that `query` (row id, update time) reads, latest first.
    static std::vector<qint64> latestFirst(RowCursor &query);
    /**
     * Reads the list columns of the notes that `from` selects; their views are attached
     * after. With `hits`, only the notes among them are kept, ordered by their ranks.
     */
    bool readListColumns(Rows &rows, const char *from, const Hits *hits) const;
    /// The stored views of the rows, from one walk of `note_summaries` in row id order.
    bool attachStoredViews(Rows &rows) const;
    /// Views made from the body for rows that have none stored.
    bool makeMissingViews(Rows &rows) const;
    qint64 scalar(const QString &sql) const;

    const Database *m_database;
};
