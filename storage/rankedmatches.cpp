// SPDX-License-Identifier: MIT
#include "storage/rankedmatches.h"

#include "storage/rowcursor.h"

#include <algorithm>
#include <iterator>

namespace {

// The order of ListOrder::Key::BestRankFirst: lower ranks are better; equal ranks go by row
// id, which no two notes share.
bool isBefore(const RankedMatches::Match &a, const RankedMatches::Match &b)
{
    return a.rank != b.rank ? a.rank < b.rank : a.rowId < b.rowId;
}

} // namespace

// Only the full-text index is read: the engine sees the range and reads its part of the
// index alone, and the trash is left out by the row ids of the notes in it, which few are.
// The index holds entries of stored notes only (the triggers of `notes` drop an entry with
// its note), so every match is a note.
QString RankedMatches::partSql(const char *rank)
{
    return QStringLiteral("SELECT rowid, %1(notes_fts) FROM notes_fts "
                          "WHERE notes_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3 "
                          "AND rowid NOT IN (SELECT rowid FROM notes WHERE deleted_at IS NOT NULL)")
        .arg(QLatin1String(rank));
}

bool RankedMatches::readPart(RowCursor &cursor, Part &part)
{
    while (cursor.next())
        part.push_back({cursor.integer(0), cursor.real(1)});
    if (cursor.hasFailed())
        return false;
    if (!std::is_sorted(part.cbegin(), part.cend(), isBefore))
        std::sort(part.begin(), part.end(), isBefore);
    return true;
}

std::vector<qint64> RankedMatches::merge(std::vector<Part> parts)
{
    // Pairs of parts merge until one is left.
    while (parts.size() > 1) {
        std::vector<Part> merged;
        merged.reserve((parts.size() + 1) / 2);
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            Part both;
            both.reserve(parts[i].size() + parts[i + 1].size());
            std::merge(parts[i].cbegin(), parts[i].cend(), parts[i + 1].cbegin(),
                       parts[i + 1].cend(), std::back_inserter(both), isBefore);
            merged.push_back(std::move(both));
        }
        if (parts.size() % 2)
            merged.push_back(std::move(parts.back()));
        parts = std::move(merged);
    }
    std::vector<qint64> rowIds;
    if (parts.empty())
        return rowIds;
    rowIds.reserve(parts.front().size());
    for (const Match &match : parts.front())
        rowIds.push_back(match.rowId);
    return rowIds;
}
