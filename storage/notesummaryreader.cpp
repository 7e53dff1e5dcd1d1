// SPDX-License-Identifier: MIT
#include "storage/notesummaryreader.h"

#include "storage/bodytext.h"
#include "storage/database.h"
#include "storage/listorder.h"
#include "storage/rankedmatches.h"
#include "storage/rowcursor.h"
#include "storage/storedvalue.h"

#include <QHash>

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The shared flag and the sync status of a note in one number, read without making texts.
const char FlagsColumn[] = "notes.is_shared * 4 + CASE notes.sync_status "
                           "WHEN 'synced' THEN 1 WHEN 'conflict' THEN 2 ELSE 0 END";

void setFlags(NoteSummary &summary, int flags)
{
    summary.isShared = (flags & 4) != 0;
    summary.syncStatus = SyncStatus(flags & 3);
}

// The columns of readJoined(), by position.
enum JoinedColumn {
    JoinedRowId,
    JoinedId,
    JoinedNotebookId,
    JoinedUpdatedAt,
    JoinedDeletedAt,
    JoinedFlags,
    JoinedTitle,
    JoinedPreview,
};

// The columns of readListColumns(), by position.
enum ListColumn {
    ListRowId,
    ListId,
    ListNotebookId,
    ListUpdatedAt,
    ListFlags,
};

const char NotebookFrom[] = "notes LEFT JOIN note_summaries "
                            "ON note_summaries.note_rowid = notes.rowid "
                            "WHERE notes.notebook_id = ? AND notes.deleted_at IS NULL";
// Few notes are in the trash; without the hint SQLite would read every note to find them.
const char TrashFrom[] = "notes LEFT JOIN note_summaries "
                         "ON note_summaries.note_rowid = notes.rowid "
                         "WHERE likelihood(notes.deleted_at IS NOT NULL, 0.01)";
// Every column that readListColumns() reads is in idx_notes_summary_list, so this walk
// never visits the notes themselves, whose rows are mostly body.
const char LiveFrom[] = "notes WHERE notes.deleted_at IS NULL";
const char MatchingFrom[] = "notes_fts JOIN notes ON notes.rowid = notes_fts.rowid "
                            "LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                            "WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL";

// A search that matches more than one note in this many reads the list columns through the
// walk of all notes outside the trash; for fewer matches, looking each one up is quicker.
constexpr qint64 WalkShare = 3;

/// Notebook ids repeat across a list: each distinct one is made into text once.
class NotebookIds
{
public:
    QString textOf(QByteArrayView utf8)
    {
        const QByteArray bytes = utf8.toByteArray();
        auto known = m_texts.constFind(bytes);
        if (known == m_texts.cend())
            known = m_texts.insert(bytes, QString::fromUtf8(utf8));
        return *known;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

/**
 * Finds where a row id sits in a list of row ids. Row ids are handed out in increasing
 * order and seldom leave wide gaps, so while the ids span not many more numbers than there
 * are ids, a table indexed by id answers at once; otherwise the ids are sorted and
 * searched.
 */
class RowIdIndex
{
public:
    explicit RowIdIndex(const std::vector<qint64> &rowIds)
    {
        if (rowIds.empty())
            return;
        const auto [first, last] = std::minmax_element(rowIds.cbegin(), rowIds.cend());
        m_first = *first;
        m_last = *last;
        const quint64 distance = quint64(m_last) - quint64(m_first);
        if (distance < quint64(rowIds.size()) * MaxSpread + 1024) {
            m_positions.assign(size_t(distance + 1), -1);
            for (size_t i = 0; i < rowIds.size(); ++i)
                m_positions[size_t(rowIds[i] - m_first)] = qsizetype(i);
            return;
        }
        m_sorted.reserve(rowIds.size());
        for (size_t i = 0; i < rowIds.size(); ++i)
            m_sorted.emplace_back(rowIds[i], qsizetype(i));
        std::sort(m_sorted.begin(), m_sorted.end());
    }

    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }

    /// The position of the row id in the list, or -1.
    qsizetype find(qint64 rowId) const
    {
        if (rowId < m_first || rowId > m_last)
            return -1;
        if (!m_positions.empty())
            return m_positions[size_t(rowId - m_first)];
        const auto found = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(),
                                            std::pair<qint64, qsizetype>(rowId, -1));
        return found != m_sorted.cend() && found->first == rowId ? found->second : -1;
    }

private:
    static constexpr quint64 MaxSpread = 4;

    qint64 m_first = 0;
    qint64 m_last = -1;
    std::vector<qsizetype> m_positions; // by row id - m_first
    std::vector<std::pair<qint64, qsizetype>> m_sorted;
};

} // namespace

/// A list while it is read: the summaries in the order read, with their row ids.
struct NoteSummaryReader::Rows
{
    explicit Rows(OrderBy orderBy)
        : orderBy(orderBy)
        , order(orderBy == OrderBy::Rank ? ListOrder::Key::BestRankFirst
                                         : ListOrder::Key::LatestFirst)
    {}

    void reserve(qint64 count)
    {
        const qsizetype size = qsizetype(std::max<qint64>(count, 0));
        summaries.reserve(size);
        rowIds.reserve(size_t(size));
        hasViews.reserve(size_t(size));
        order.reserve(size_t(size));
    }

    /**
     * Gives a row its place in the list order: by its rank among the matches of a search
     * when there are `hits`, else by its time. False when the search did not match the row,
     * which then stays out of the list.
     */
    bool place(qint64 rowId, const Hits *hits, QByteArrayView time);

    NoteSummary &append(qint64 rowId, bool withViews)
    {
        rowIds.push_back(rowId);
        hasViews.push_back(withViews);
        return summaries.emplaceBack();
    }

    /// The summaries in list order.
    QList<NoteSummary> take()
    {
        if (order.isInOrder())
            return std::move(summaries);
        QList<NoteSummary> ordered;
        ordered.reserve(summaries.size());
        for (const size_t position : order.positions())
            ordered.append(std::move(summaries[qsizetype(position)]));
        return ordered;
    }

    OrderBy orderBy;
    QList<NoteSummary> summaries;
    std::vector<qint64> rowIds;
    std::vector<bool> hasViews;
    ListOrder order;
};

/**
 * The matches of a full-text query with their ranks. They are read first,
 * in a statement of their own: bm25() is what most of a broad search costs, and it is
 * worked out once per match whichever way the rows are read after.
 */
class NoteSummaryReader::Hits
{
public:
    bool read(const Database *database, const QString &match)
    {
        RowCursor query(database,
                        QStringLiteral("SELECT rowid, bm25(notes_fts) FROM notes_fts "
                                       "WHERE notes_fts MATCH ?"),
                        {match});
        while (query.next()) {
            m_rowIds.push_back(query.integer(0));
            m_ranks.push_back(query.real(1));
        }
        if (query.hasFailed())
            return false;
        m_index = RowIdIndex(m_rowIds);
        return true;
    }

    size_t size() const { return m_rowIds.size(); }

    /// The rank of a row, or none when the row is not a match.
    std::optional<double> rankOf(qint64 rowId) const
    {
        const qsizetype position = m_index.find(rowId);
        if (position < 0)
            return std::nullopt;
        return m_ranks[size_t(position)];
    }

private:
    std::vector<qint64> m_rowIds;
    std::vector<double> m_ranks;
    RowIdIndex m_index{m_rowIds};
};

bool NoteSummaryReader::Rows::place(qint64 rowId, const Hits *hits, QByteArrayView time)
{
    if (!hits) {
        order.addTime(rowId, time);
        return true;
    }
    const std::optional<double> rank = hits->rankOf(rowId);
    if (!rank)
        return false;
    order.addRank(rowId, *rank);
    return true;
}

QList<NoteSummary> NoteSummaryReader::live() const
{
    Rows rows(OrderBy::Updated);
    rows.reserve(scalar(QStringLiteral("SELECT count(*) FROM notes WHERE deleted_at IS NULL")));
    if (!readListColumns(rows, LiveFrom, nullptr) || !attachStoredViews(rows) ||
        !makeMissingViews(rows))
        return {};
    return rows.take();
}

QList<NoteSummary> NoteSummaryReader::inNotebook(const QString &notebookId) const
{
    Rows rows(OrderBy::Updated);
    if (!readJoined(rows, QLatin1String(NotebookFrom), {notebookId}, nullptr) ||
        !makeMissingViews(rows))
        return {};
    return rows.take();
}

QList<NoteSummary> NoteSummaryReader::deleted() const
{
    Rows rows(OrderBy::Deleted);
    if (!readJoined(rows, QLatin1String(TrashFrom), {}, nullptr) || !makeMissingViews(rows))
        return {};
    return rows.take();
}

QList<NoteSummary> NoteSummaryReader::matching(const QString &match, bool *ok) const
{
    Hits hits;
    *ok = hits.read(m_database, match);
    if (!*ok || hits.size() == 0)
        return {};
    Rows rows(OrderBy::Rank);
    rows.reserve(qint64(hits.size()));
    const bool walk =
        qint64(hits.size()) * WalkShare > scalar(QStringLiteral("SELECT max(rowid) FROM notes"));
    const bool read = walk ? readListColumns(rows, LiveFrom, &hits) && attachStoredViews(rows) &&
                                 makeMissingViews(rows)
                           : readJoined(rows, QLatin1String(MatchingFrom), {match}, &hits) &&
                                 makeMissingViews(rows);
    if (!read)
        return {};
    return rows.take();
}

std::vector<qint64> NoteSummaryReader::liveRowIds() const
{
    return latestFirst(QStringLiteral("SELECT rowid, %1 FROM notes WHERE deleted_at IS NULL "
                                      "ORDER BY updated_at DESC")
                           .arg(column("updated_at")),
                       {});
}

std::vector<qint64> NoteSummaryReader::rowIdsInNotebook(const QString &notebookId) const
{
    return latestFirst(QStringLiteral("SELECT rowid, %1 FROM notes WHERE notebook_id = ? "
                                      "AND deleted_at IS NULL ORDER BY updated_at DESC")
                           .arg(column("updated_at")),
                       {notebookId});
}

// Read in the order of the list's index, which is nearly always the list's order already;
// ListOrder settles equal times and any time not in the stored form exactly as for live().
std::vector<qint64> NoteSummaryReader::latestFirst(const QString &select,
                                                   const QVariantList &values) const
{
    RowCursor query(m_database, select, values);
    return latestFirst(query);
}

std::vector<qint64> NoteSummaryReader::listRowIdsOn(sqlite3 *connection, bool bytesAreUtf8,
                                                    const QString &notebookId)
{
    // The connection's own statements read text as its bytes: the column as it is.
    if (notebookId.isNull()) {
        RowCursor query(connection, bytesAreUtf8,
                        QStringLiteral("SELECT rowid, updated_at FROM notes WHERE deleted_at IS "
                                       "NULL ORDER BY updated_at DESC"));
        return latestFirst(query);
    }
    RowCursor query(connection, bytesAreUtf8,
                    QStringLiteral("SELECT rowid, updated_at FROM notes WHERE notebook_id = ? "
                                   "AND deleted_at IS NULL ORDER BY updated_at DESC"),
                    {notebookId});
    return latestFirst(query);
}

std::vector<qint64> NoteSummaryReader::latestFirst(RowCursor &query)
{
    ListOrder order(ListOrder::Key::LatestFirst);
    std::vector<qint64> read;
    while (query.next()) {
        const qint64 rowId = query.integer(0);
        read.push_back(rowId);
        order.addTime(rowId, query.utf8(1));
    }
    if (query.hasFailed())
        return {};
    if (order.isInOrder())
        return read;
    std::vector<qint64> rowIds;
    rowIds.reserve(read.size());
    for (const size_t position : order.positions())
        rowIds.push_back(read[position]);
    return rowIds;
}

// ListOrder orders a list by the stored text of its times (its stored form compares as the
// text does), equal texts by row id: exactly the order of these statements, which read the
// first rows from the list's index and settle equal times among them alone.
std::vector<qint64> NoteSummaryReader::firstRowIds(const std::optional<QString> &notebookId,
                                                   int count, bool oldestFirst) const
{
    const QString sql = QStringLiteral("SELECT rowid FROM notes WHERE %1 deleted_at IS NULL "
                                       "ORDER BY updated_at %2, rowid %3 LIMIT ?")
                            .arg(notebookId ? QStringLiteral("notebook_id = ? AND") : QString(),
                                 oldestFirst ? QStringLiteral("ASC") : QStringLiteral("DESC"),
                                 oldestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    QVariantList values;
    if (notebookId)
        values << *notebookId;
    values << count;
    RowCursor query(m_database, sql, values);
    std::vector<qint64> rowIds;
    while (query.next())
        rowIds.push_back(query.integer(0));
    if (query.hasFailed())
        return {};
    return rowIds;
}

std::vector<qint64> NoteSummaryReader::matchingRowIds(const QString &match, bool *ok) const
{
    RowCursor query(
        m_database, RankedMatches::partSql(),
        {match, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()});
    std::vector<RankedMatches::Part> parts(1);
    *ok = RankedMatches::readPart(query, parts.front());
    if (!*ok)
        return {};
    return RankedMatches::merge(std::move(parts));
}

QHash<qint64, NoteSummary> NoteSummaryReader::ofRows(const std::vector<qint64> &rowIds) const
{
    QHash<qint64, NoteSummary> found;
    if (rowIds.empty())
        return found;
    QStringList marks;
    QVariantList values;
    for (const qint64 rowId : rowIds) {
        marks << QStringLiteral("?");
        values << rowId;
    }
    Rows rows(OrderBy::Updated);
    const QString from = QStringLiteral("notes LEFT JOIN note_summaries "
                                        "ON note_summaries.note_rowid = notes.rowid "
                                        "WHERE notes.rowid IN (%1)")
                             .arg(marks.join(QLatin1Char(',')));
    if (!readJoined(rows, from, values, nullptr) || !makeMissingViews(rows))
        return found;
    for (size_t i = 0; i < rows.rowIds.size(); ++i)
        found.insert(rows.rowIds[i], rows.summaries.at(qsizetype(i)));
    return found;
}

// Qt's driver reads a UTF-8 file's texts quicker as bytes; RowCursor reads them as bytes
// straight from SQLite either way.
QString NoteSummaryReader::column(const char *text) const
{
    return StoredValue::textColumn(QLatin1String(text),
                                   m_database->isUtf8() && !m_database->nativeHandle());
}

bool NoteSummaryReader::readJoined(Rows &rows, const QString &from, const QVariantList &values,
                                   const Hits *hits) const
{
    const QString sql =
        QStringLiteral("SELECT notes.rowid, %1, %2, %3, %4, %5, %6, %7 FROM %8")
            .arg(column("notes.id"), column("notes.notebook_id"), column("notes.updated_at"),
                 column("notes.deleted_at"), QLatin1String(FlagsColumn),
                 column("note_summaries.title"), column("note_summaries.preview"), from);
    RowCursor query(m_database, sql, values);
    NotebookIds notebookIds;
    while (query.next()) {
        const qint64 rowId = query.integer(JoinedRowId);
        const bool isDeleted = !query.isNull(JoinedDeletedAt);
        const QByteArrayView deletedAt = query.utf8(JoinedDeletedAt);
        const QByteArrayView updatedAt = query.utf8(JoinedUpdatedAt);
        if (!rows.place(rowId, hits, rows.orderBy == OrderBy::Deleted ? deletedAt : updatedAt))
            continue;
        const bool hasViews = !query.isNull(JoinedTitle);
        NoteSummary &summary = rows.append(rowId, hasViews);
        summary.id = query.text(JoinedId);
        summary.notebookId = notebookIds.textOf(query.utf8(JoinedNotebookId));
        summary.updatedAt = StoredValue::time(updatedAt);
        if (isDeleted && !deletedAt.isEmpty())
            summary.deletedAt = StoredValue::time(deletedAt);
        setFlags(summary, int(query.integer(JoinedFlags)));
        if (hasViews) {
            summary.title = query.text(JoinedTitle);
            summary.preview = query.text(JoinedPreview);
        }
    }
    return !query.hasFailed();
}

bool NoteSummaryReader::readListColumns(Rows &rows, const char *from, const Hits *hits) const
{
    const QString sql =
        QStringLiteral("SELECT notes.rowid, %1, %2, %3, %4 FROM %5")
            .arg(column("notes.id"), column("notes.notebook_id"), column("notes.updated_at"),
                 QLatin1String(FlagsColumn), QLatin1String(from));
    RowCursor query(m_database, sql);
    NotebookIds notebookIds;
    while (query.next()) {
        const qint64 rowId = query.integer(ListRowId);
        const QByteArrayView updatedAt = query.utf8(ListUpdatedAt);
        if (!rows.place(rowId, hits, updatedAt))
            continue;
        NoteSummary &summary = rows.append(rowId, false);
        summary.updatedAt = StoredValue::time(updatedAt);
        summary.id = query.text(ListId);
        summary.notebookId = notebookIds.textOf(query.utf8(ListNotebookId));
        setFlags(summary, int(query.integer(ListFlags)));
    }
    return !query.hasFailed();
}

bool NoteSummaryReader::attachStoredViews(Rows &rows) const
{
    if (rows.rowIds.empty())
        return true;
    const RowIdIndex index(rows.rowIds);
    RowCursor query(m_database,
                    QStringLiteral("SELECT note_rowid, %1, %2 FROM note_summaries "
                                   "WHERE note_rowid BETWEEN ? AND ?")
                        .arg(column("title"), column("preview")),
                    {index.first(), index.last()});
    while (query.next()) {
        const qsizetype position = index.find(query.integer(0));
        if (position < 0)
            continue;
        NoteSummary &summary = rows.summaries[position];
        summary.title = query.text(1);
        summary.preview = query.text(2);
        rows.hasViews[size_t(position)] = true;
    }
    return !query.hasFailed();
}

bool NoteSummaryReader::makeMissingViews(Rows &rows) const
{
    for (size_t i = 0; i < rows.rowIds.size(); ++i) {
        if (rows.hasViews[i])
            continue;
        RowCursor query(m_database,
                        QStringLiteral("SELECT %1 FROM notes WHERE rowid = ?").arg(column("body")),
                        {rows.rowIds[i]});
        const QString body = query.next() ? query.text(0) : QString();
        if (query.hasFailed())
            return false;
        NoteSummary &summary = rows.summaries[qsizetype(i)];
        summary.title = BodyText::title(body);
        summary.preview = BodyText::preview(body);
    }
    return true;
}

qint64 NoteSummaryReader::scalar(const QString &sql) const
{
    RowCursor query(m_database, sql);
    return query.next() ? query.integer(0) : 0;
}
