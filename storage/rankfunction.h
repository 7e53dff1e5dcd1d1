// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

struct sqlite3;

/**
 * The full-text engine's bm25 rank of a match, reckoned as the engine does, but with the length
 * of each note (its number of words) held in memory instead of looked up in the index's table of
 * lengths for every match, which is most of what ranking a broad search costs.
 *
 * One object serves one read-only connection (install()), which calls it as `notes_rank()` in
 * place of `bm25()`: the same figure to the last bit, so the order of the matches is the same.
 * Before each statement that ranks, hold() reads the lengths of the notes in the statement's
 * range of row ids, unless they are held already for what the database holds now; it must run
 * inside the read transaction of that statement, so that both see the same notes. A note whose
 * length is not held has it looked up as bm25() does.
 */
class RankFunction
{
public:
    /// The name the connection's statements call the rank by.
    static const char *name() { return "notes_rank"; }

    /// Makes notes_rank() known to the connection, reckoned by this object. False when the
    /// engine has no full-text module.
    bool install(sqlite3 *connection);
    /**
     * Holds the lengths of the notes with row ids from `first` to `last`, read afresh when
     * another range was held or the database has changed since. False when they could not be
     * read; the rank then looks every length up.
     */
    bool hold(sqlite3 *connection, qint64 first, qint64 last);

    /// The length held for the note with that row id; -1 when none is held.
    int heldLength(qint64 rowId) const;

private:
    qint64 m_dataVersion = -1;
    qint64 m_first = 0;
    qint64 m_last = -1;
    /// Row id and length, in the order of the row ids.
    std::vector<std::pair<qint64, int>> m_lengths;
};
