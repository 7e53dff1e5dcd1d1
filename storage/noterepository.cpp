// SPDX-License-Identifier: MIT
// Reading notes: whole notes, their summaries and row ids, searches and counts. The writes are
// in noterepositorywrite.cpp, the save rule in noterepositorysave.cpp.
#include "storage/noterepository.h"

#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/listorder.h"
#include "storage/notecounts.h"
#include "storage/notesummaryreader.h"
#include "storage/sqlstatement.h"
#include "storage/storedvalue.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>

namespace {

// Every column of a note, with the title and preview stored for its body when there are
// any (see selectSql()): column and name, and whether it holds text.
struct SelectedColumn
{
    // `column` is the source expression and `name` is its alias, which Columns looks up. When
    // `isText` is set, selectSql() wraps the expression with StoredValue::textColumn according to
    // the database's UTF-8 setting.
    const char *column;
    const char *name;
    bool isText;
};
// Each alias here must match a name looked up in Columns. The two note_summaries columns come from
// a LEFT JOIN and are NULL for a note without a summary row.
const SelectedColumn SelectedColumns[] = {
    {"notes.rowid", "note_rowid", false},
    {"notes.id", "id", true},
    {"notes.notebook_id", "notebook_id", true},
    {"notes.body", "body", true},
    {"notes.created_at", "created_at", true},
    {"notes.updated_at", "updated_at", true},
    {"notes.modified_at", "modified_at", true},
    {"notes.deleted_at", "deleted_at", true},
    {"notes.version", "version", false},
    {"notes.op_version", "op_version", false},
    {"notes.sync_status", "sync_status", true},
    {"notes.is_sample", "is_sample", false},
    {"notes.owner_id", "owner_id", true},
    {"notes.is_shared", "is_shared", false},
    {"notes.permission", "permission", true},
    {"notes.synced_body_hash", "synced_body_hash", true},
    {"notes.synced_notebook_id", "synced_notebook_id", true},
    {"notes.synced_in_trash", "synced_in_trash", false},
    {"note_summaries.title", "summary_title", true},
    {"note_summaries.preview", "summary_preview", true},
};

// Matches come in row order, each with its rank: FTS5's `rank` is bm25(). Ordering them
// here (ListOrder) rather than with ORDER BY rank spares SQLite's sorter and lets the notes
// be read in row order instead of in random order.
const char SearchSql[] = "notes_fts JOIN notes ON notes.rowid = notes_fts.rowid "
                         "LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                         "WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL";

/**
 * The typed text as a query the full-text engine cannot reject: every word quoted (quotes
 * inside doubled), the last one a prefix. Words without a letter or digit hold nothing the
 * index could match and are left out; an empty result means nothing searchable was typed.
 */
QString quotedQuery(const QString &text)
{
    QStringList words;
    qsizetype start = -1;
    // `i` runs one past the end, and that position counts as a space. This flushes the last word.
    // For example, `don't "x` yields `"don't"` and then `"""x"` (the quote is doubled, then the
    // word is wrapped), giving `"don't" """x"*`.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        // Keeps going while inside a word or across a run of spaces. Only the first space after a
        // word reaches the code below.
        if (!space || start < 0)
            continue;
        QString word = text.mid(start, i - start);
        start = -1;
        if (std::none_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        word.replace(QLatin1Char('"'), QLatin1String("\"\""));
        words << QLatin1Char('"') + word + QLatin1Char('"');
    }
    if (words.isEmpty())
        return QString();
    // The asterisk follows the closing quote of the last word, which makes that word a prefix
    // match.
    return words.join(QLatin1Char(' ')) + QLatin1Char('*');
}

} // namespace

/// Where each column of a note row sits in a result; looked up by name once per query.
struct NoteRepository::Columns
{
    // Each index is resolved once from the result's record, so the per-row reads in fromQuery() do
    // no name lookups.
    explicit Columns(const QSqlRecord &record)
        : rowId(record.indexOf(QStringLiteral("note_rowid")))
        , id(record.indexOf(QStringLiteral("id")))
        , notebookId(record.indexOf(QStringLiteral("notebook_id")))
        , body(record.indexOf(QStringLiteral("body")))
        , createdAt(record.indexOf(QStringLiteral("created_at")))
        , updatedAt(record.indexOf(QStringLiteral("updated_at")))
        , modifiedAt(record.indexOf(QStringLiteral("modified_at")))
        , deletedAt(record.indexOf(QStringLiteral("deleted_at")))
        , version(record.indexOf(QStringLiteral("version")))
        , opVersion(record.indexOf(QStringLiteral("op_version")))
        , syncStatus(record.indexOf(QStringLiteral("sync_status")))
        , isSample(record.indexOf(QStringLiteral("is_sample")))
        , ownerId(record.indexOf(QStringLiteral("owner_id")))
        , isShared(record.indexOf(QStringLiteral("is_shared")))
        , permission(record.indexOf(QStringLiteral("permission")))
        , syncedBodyHash(record.indexOf(QStringLiteral("synced_body_hash")))
        , syncedNotebookId(record.indexOf(QStringLiteral("synced_notebook_id")))
        , syncedInTrash(record.indexOf(QStringLiteral("synced_in_trash")))
        , summaryTitle(record.indexOf(QStringLiteral("summary_title")))
        , summaryPreview(record.indexOf(QStringLiteral("summary_preview")))
    {}

    int rowId, id, notebookId, body, createdAt, updatedAt, modifiedAt, deletedAt, version,
        opVersion, syncStatus, isSample, ownerId, isShared, permission, syncedBodyHash,
        syncedNotebookId, syncedInTrash, summaryTitle, summaryPreview;
};

// Fills every field from the current row. The cached summary is set only when summary_title is not
// NULL, that is, when the LEFT JOIN found a note_summaries row. m_summaryBody records the body
// that summary was read with.
void NoteRepository::fromQuery(const QSqlQuery &query, const Columns &columns, Note &note)
{
    note.id = StoredValue::text(query.value(columns.id));
    note.notebookId = StoredValue::text(query.value(columns.notebookId));
    note.body = StoredValue::text(query.value(columns.body));
    note.createdAt = StoredValue::time(query.value(columns.createdAt));
    note.updatedAt = StoredValue::time(query.value(columns.updatedAt));
    note.modifiedAt = StoredValue::time(query.value(columns.modifiedAt));
    note.deletedAt = StoredValue::optionalTime(query.value(columns.deletedAt));
    note.version = query.value(columns.version).toLongLong();
    note.opVersion = query.value(columns.opVersion).toLongLong();
    note.syncStatus = StoredValue::syncStatus(query.value(columns.syncStatus));
    note.isSample = query.value(columns.isSample).toInt() != 0;
    note.ownerId = StoredValue::text(query.value(columns.ownerId));
    note.isShared = query.value(columns.isShared).toInt() != 0;
    note.permission = StoredValue::text(query.value(columns.permission));
    note.syncedBodyHash = StoredValue::text(query.value(columns.syncedBodyHash));
    note.syncedNotebookId = StoredValue::text(query.value(columns.syncedNotebookId));
    note.syncedInTrash = query.value(columns.syncedInTrash).toInt() != 0;
    const QVariant title = query.value(columns.summaryTitle);
    if (!title.isNull()) {
        note.m_summaryBody = note.body;
        note.m_summaryTitle = StoredValue::text(title);
        note.m_summaryPreview = StoredValue::text(query.value(columns.summaryPreview));
        note.m_hasSummary = true;
    }
}

// A null id is bound as '' rather than SQL NULL, because `notebook_id = NULL` never matches a row
// in SQL.
QString NoteRepository::notebookColumn(const QString &notebookId)
{
    return notebookId.isNull() ? QStringLiteral("") : notebookId;
}

NoteRepository::NoteRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

// Produces `SELECT expr AS name, … FROM <from>`, where `from` also carries any joins and WHERE
// clause. The bm25(notes_fts) column is added only for Order::Rank and needs notes_fts in `from`,
// as SearchSql has.
QString NoteRepository::selectSql(const char *from, Order order) const
{
    QStringList columns;
    for (const SelectedColumn &selected : SelectedColumns) {
        const QString column = QLatin1String(selected.column);
        columns << QStringLiteral("%1 AS %2")
                       .arg(selected.isText ? StoredValue::textColumn(column, m_database->isUtf8())
                                            : column,
                            QLatin1String(selected.name));
    }
    if (order == Order::Rank)
        columns << QStringLiteral("bm25(notes_fts) AS search_rank");
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + QLatin1String(from);
}

// `ok` reports only whether the statement ran. Each row is read into `read` and adds one sort key
// under its rowid. For Order::AsSelected no key is added and the statement's order is kept.
// Otherwise ListOrder::positions() yields indexes into `read` in sorted order, and each note is
// moved out once.
QList<Note> NoteRepository::list(const char *from, const QVariantList &values, Order order,
                                 bool *ok) const
{
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    QList<Note> notes;
    const bool ran = SqlStatement::execute(query, selectSql(from, order), values);
    if (ok)
        *ok = ran;
    if (!ran)
        return notes;
    const Columns columns(query.record());
    const int rankColumn = query.record().indexOf(QStringLiteral("search_rank"));
    // Gathered where growing moves nothing, then handed over in their order.
    std::deque<Note> read;
    ListOrder listOrder(order == Order::Rank ? ListOrder::Key::BestRankFirst
                                             : ListOrder::Key::LatestFirst);
    while (query.next()) {
        fromQuery(query, columns, read.emplace_back());
        const qint64 rowId = query.value(columns.rowId).toLongLong();
        if (order == Order::Rank)
            listOrder.addRank(rowId, query.value(rankColumn).toDouble());
        else if (order == Order::LatestUpdated)
            listOrder.addTime(rowId, query.value(columns.updatedAt));
        else if (order == Order::LatestDeleted)
            listOrder.addTime(rowId, query.value(columns.deletedAt));
    }
    notes.reserve(qsizetype(read.size()));
    if (order == Order::AsSelected) {
        for (Note &note : read)
            notes.append(std::move(note));
        return notes;
    }
    for (const size_t position : listOrder.positions())
        notes.append(std::move(read[position]));
    return notes;
}

// Nearly every note is outside the trash, so reading the table in row order and sorting here
// beats visiting the notes in the order of an index.
QList<Note> NoteRepository::getAll() const
{
    // The notes are sorted by updated_at in ListOrder after the table scan.
    return list("notes NOT INDEXED LEFT JOIN note_summaries "
                "ON note_summaries.note_rowid = notes.rowid WHERE notes.deleted_at IS NULL",
                {}, Order::LatestUpdated);
}

QList<Note> NoteRepository::getByNotebook(const QString &notebookId) const
{
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE notes.notebook_id = ? AND notes.deleted_at IS NULL",
                {notebookColumn(notebookId)}, Order::LatestUpdated);
}

// Few notes are in the trash; without the hint SQLite would read every note to find them.
QList<Note> NoteRepository::getDeleted() const
{
    // likelihood() is SQLite's planner hint. The trashed notes are then sorted by deleted_at,
    // latest first.
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE likelihood(notes.deleted_at IS NOT NULL, 0.01)",
                {}, Order::LatestDeleted);
}

QList<Note> NoteRepository::getSharedWithMe() const
{
    // An owner_id that is NULL or '' both count as not shared.
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE notes.owner_id IS NOT NULL AND notes.owner_id != '' "
                "AND notes.deleted_at IS NULL",
                {}, Order::LatestUpdated);
}

QList<Note> NoteRepository::getPending() const
{
    // There is no deleted_at filter, so trashed notes waiting to be pushed are included.
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE notes.sync_status = 'pending'");
}

// The ids come back in rowid order. An error during stepping also counts as failure, and then an
// empty list is returned with `ok` false rather than a partial one.
QStringList NoteRepository::pendingIds(bool *ok) const
{
    QStringList ids;
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    bool read = SqlStatement::execute(
        query, QStringLiteral("SELECT id FROM notes WHERE sync_status = 'pending' ORDER BY rowid"));
    while (read && query.next())
        ids.append(query.value(0).toString());
    read = read && !query.lastError().isValid();
    if (ok)
        *ok = read;
    return read ? ids : QStringList();
}

// Trashed notes are included. `notes.id = ?` is looked up with the same LEFT JOIN as the lists, so
// the summary is filled when one exists.
std::optional<Note> NoteRepository::getById(const QString &id) const
{
    const QList<Note> notes =
        list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
             "WHERE notes.id = ?",
             {id});
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first();
}

namespace {

/**
 * Runs `read` on the ids a few hundred at a time, each time with the marks "?,?,…" of
 * an IN list for them and their values: SQLite takes at least 999 bound values in one
 * statement. False as soon as a read fails.
 */
bool inIdChunks(const QStringList &ids,
                const std::function<bool(const QString &marks, const QVariantList &values)> &read)
{
    // 500 stays below 999 bound values. For example, 1200 ids run as chunks of 500, 500 and 200,
    // each with that many `?` marks.
    constexpr qsizetype Chunk = 500;
    for (qsizetype start = 0; start < ids.size(); start += Chunk) {
        const QStringList chunk = ids.mid(start, Chunk);
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        if (!read(marks.join(QLatin1Char(',')), QVariantList(chunk.cbegin(), chunk.cend())))
            return false;
    }
    return true;
}

} // namespace

// Ids with no stored note are simply absent from the hash, and a repeated id gives one entry. The
// callback always returns true, so a failed chunk contributes no notes and does not stop the rest.
QHash<QString, Note> NoteRepository::getByIds(const QStringList &ids) const
{
    QHash<QString, Note> found;
    inIdChunks(ids, [&](const QString &marks, const QVariantList &values) {
        const QByteArray from =
            "notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
            "WHERE notes.id IN (" +
            marks.toLatin1() + ')';
        for (const Note &note : list(from.constData(), values))
            found.insert(note.id, note);
        return true;
    });
    return found;
}

namespace {

/**
 * Runs a search as typed first, so that quotes, AND, OR, NOT, NEAR and prefixes keep their
 * meaning; ordinary text that is not valid query syntax ("e-mail", "don't", "10.5",
 * "TODO:", a lone quote) is searched again as plain words. `run` searches for a full-text
 * query and tells whether the engine took it; `all` is the list for a search of nothing.
 */
template<typename List>
List runSearch(const QString &query, const std::function<List(const QString &, bool *)> &run,
               const std::function<List()> &all)
{
    // Empty or whitespace-only text lists every note instead of matching nothing.
    if (query.trimmed().isEmpty())
        return all();
    bool ok = false;
    // The first attempt appends `*` so the last typed word matches as a prefix. For example,
    // `don't` is tried as `don't*`. If the engine rejects that, it falls to the quoted form below,
    // `"don't"*`.
    List found = run(query + QLatin1Char('*'), &ok);
    if (ok)
        return found;
    const QString quoted = quotedQuery(query);
    // When no typed word has a letter or digit, the quoted form is empty and the whole list is
    // returned.
    if (quoted.isEmpty())
        return all();
    // The second attempt's result is returned whatever `ok` says.
    return run(quoted, &ok);
}

} // namespace

QList<Note> NoteRepository::search(const QString &query) const
{
    return runSearch<QList<Note>>(
        query,
        [this](const QString &match, bool *ok) {
            // Order::Rank adds the bm25 column and sorts by it through ListOrder. SearchSql
            // already excludes trashed notes.
            return list(SearchSql, {match}, Order::Rank, ok);
        },
        [this] { return getAll(); });
}

// Ids with no stored note are absent. If any chunk's statement fails, the whole result is empty,
// discarding chunks already read.
QHash<QString, QDateTime> NoteRepository::updateTimes(const QStringList &ids) const
{
    QHash<QString, QDateTime> times;
    const bool read = inIdChunks(ids, [&](const QString &marks, const QVariantList &values) {
        QSqlQuery query(m_database->db());
        query.setForwardOnly(true);
        if (!SqlStatement::execute(
                query,
                QStringLiteral("SELECT id, updated_at FROM notes WHERE id IN (%1)").arg(marks),
                values)) {
            return false;
        }
        while (query.next())
            times.insert(query.value(0).toString(), DateUtil::fromIso(query.value(1).toString()));
        return true;
    });
    if (!read)
        return {};
    return times;
}

QList<NoteSummary> NoteRepository::summaries() const
{
    return NoteSummaryReader(m_database).live();
}

QList<NoteSummary> NoteRepository::summariesByNotebook(const QString &notebookId) const
{
    // The notebook id is mapped by notebookColumn() so a null id selects the notes stored with ''.
    return NoteSummaryReader(m_database).inNotebook(notebookColumn(notebookId));
}

QList<NoteSummary> NoteRepository::deletedSummaries() const
{
    return NoteSummaryReader(m_database).deleted();
}

QList<NoteSummary> NoteRepository::searchSummaries(const QString &query) const
{
    // One reader serves both callbacks by reference. It lives until runSearch() returns, so that
    // reference stays valid.
    const NoteSummaryReader reader(m_database);
    return runSearch<QList<NoteSummary>>(
        query, [&reader](const QString &match, bool *ok) { return reader.matching(match, ok); },
        [&reader] { return reader.live(); });
}

std::vector<qint64> NoteRepository::rowIds() const
{
    return NoteSummaryReader(m_database).liveRowIds();
}

std::vector<qint64> NoteRepository::rowIdsByNotebook(const QString &notebookId) const
{
    return NoteSummaryReader(m_database).rowIdsInNotebook(notebookColumn(notebookId));
}

std::vector<qint64> NoteRepository::searchRowIds(const QString &query) const
{
    const NoteSummaryReader reader(m_database);
    return runSearch<std::vector<qint64>>(
        query,
        [&reader](const QString &match, bool *ok) { return reader.matchingRowIds(match, ok); },
        [&reader] { return reader.liveRowIds(); });
}

std::vector<qint64> NoteRepository::firstRowIds(const std::optional<QString> &notebookId, int count,
                                                bool oldestFirst) const
{
    // With no notebook id the nullopt is passed on unchanged. A given id is first mapped by
    // notebookColumn().
    return NoteSummaryReader(m_database)
        .firstRowIds(notebookId ? std::optional<QString>(notebookColumn(*notebookId))
                                : std::nullopt,
                     count, oldestFirst);
}

QHash<qint64, NoteSummary> NoteRepository::summariesOfRows(const std::vector<qint64> &rowIds) const
{
    return NoteSummaryReader(m_database).ofRows(rowIds);
}

// Includes trashed notes. Returns nullopt both when the statement fails and when no note has that
// id.
std::optional<qint64> NoteRepository::rowIdOf(const QString &noteId) const
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(query, QStringLiteral("SELECT rowid FROM notes WHERE id = ?"),
                               {noteId}) ||
        !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

int NoteRepository::countDeleted() const
{
    return NoteCounts::deletedOf(m_database);
}

// The same quoting runSearch() falls back to, for text the engine rejected.
QString NoteRepository::quotedSearchQuery(const QString &query)
{
    return quotedQuery(query);
}

// Notes are included by default: a missing settings row, or a failed statement, gives true.
bool NoteRepository::includeInTodos(const QString &noteId) const
{
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    if (!SqlStatement::execute(query,
                               QStringLiteral("SELECT include_in_todos FROM note_task_settings "
                                              "WHERE note_id = ?"),
                               {noteId}) ||
        !query.next())
        return true;
    return query.value(0).toInt() != 0;
}

// Only rows explicitly set to 0 are collected. A failed statement gives an empty set, the same as
// no exclusions.
QSet<QString> NoteRepository::notesLeftOutOfTodos() const
{
    QSet<QString> ids;
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT note_id FROM note_task_settings "
                                   "WHERE include_in_todos = 0")))
        return ids;
    while (query.next())
        ids.insert(query.value(0).toString());
    return ids;
}

// Counted by NoteCounts on this repository's database, so notebooks whose notes are all trashed
// have no entry, and "" holds the total.
QHash<QString, int> NoteRepository::countByNotebook() const
{
    return NoteCounts::byNotebookOf(m_database);
}

// Both NoteCounts counts, read on this repository's database connection.
NoteCounts NoteRepository::counts() const
{
    return NoteCounts::read(m_database);
}
