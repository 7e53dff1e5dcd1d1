// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class RowCursor;

/**
 * The notes outside the trash that match a full-text query, best match first: the order of
 * NoteRepository::search(), by the engine's rank and, among equal ranks, by row id.
 *
 * The matches can be read in parts, each a range of row ids, and merged: the engine works out
 * a rank from figures of the whole index (how many notes hold a word, how long notes are on
 * average), never from the range a statement asks for, so a note has the same rank in any
 * part as in a statement over all notes.
 */
class RankedMatches
{
public:
    struct Match
    {
        qint64 rowId = 0;
        double rank = 0;
    };
    using Part = std::vector<Match>;

    /**
     * The statement of one part: the query (?1), the first (?2) and the last row id (?3),
     * ranked by the engine's bm25() or by a function that gives the same figure
     * (RankFunction).
     */
    static QString partSql(const char *rank = "bm25");
    /**
     * Reads a part from a cursor on partSql() and puts it in rank order. False when the
     * statement failed (the engine refused the query, or it was interrupted).
     */
    static bool readPart(RowCursor &cursor, Part &part);
    /// The row ids of all parts (each in rank order) in rank order.
    static std::vector<qint64> merge(std::vector<Part> parts);
};
