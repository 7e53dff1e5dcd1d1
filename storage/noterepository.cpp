// SPDX-License-Identifier: MIT
#include "storage/noterepository.h"

#include "storage/attachmentrepository.h"
#include "storage/bodytext.h"
#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/listorder.h"
#include "storage/notesummaryreader.h"
#include "storage/sqlsavepoint.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"
#include "storage/storedvalue.h"

#include <QFile>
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
    const char *column;
    const char *name;
    bool isText;
};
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
    {"note_summaries.title", "summary_title", true},
    {"note_summaries.preview", "summary_preview", true},
};

const char InsertSql[] =
    "INSERT INTO notes (id, notebook_id, body, created_at, updated_at, modified_at, deleted_at, "
    "version, op_version, sync_status, is_sample, owner_id, is_shared, permission) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

const char UpdateSql[] =
    "UPDATE notes SET notebook_id = ?, body = ?, updated_at = ?, modified_at = ?, "
    "deleted_at = ?, version = ?, op_version = ?, sync_status = ?, is_sample = ?, "
    "owner_id = ?, is_shared = ?, permission = ? WHERE id = ?";

const char IndexTextSql[] = "INSERT OR REPLACE INTO notes_fts(rowid, body) VALUES (?, ?)";
const char IndexSummarySql[] =
    "INSERT OR REPLACE INTO note_summaries (note_rowid, title, preview) VALUES (?, ?, ?)";

// The trash state is compared, not the trash time: trashing a note a second time while it
// was on its way to the sync service changes nothing another device would see differently.
// The local version never goes down: a service that numbers versions itself may hold the
// note below the count of its local saves.
const char MarkSyncedSql[] =
    "UPDATE notes SET sync_status = 'synced', version = MAX(version, ?), op_version = ? "
    "WHERE id = ? AND "
    "version = ? AND body = ? AND notebook_id = ? AND (deleted_at IS NULL) = ?";

// Matches come in row order, each with its rank: FTS5's `rank` is bm25(). Ordering them
// here (ListOrder) rather than with ORDER BY rank spares SQLite's sorter and lets the notes
// be read in row order instead of in random order.
const char SearchSql[] = "notes_fts JOIN notes ON notes.rowid = notes_fts.rowid "
                         "LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                         "WHERE notes_fts MATCH ? AND notes.deleted_at IS NULL";

// Every table whose rows belong to one note, in the order a purge empties them.
const char *const NoteOwnedTables[] = {"note_snapshots", "attachments", "note_task_settings",
                                       "note_operations", "tasks"};

/// Removes the files of the attachments whose rows are gone. A row that is there again (its
/// purge was undone) keeps its file, and so does one that cannot be looked up.
void removeFilesOfGoneAttachments(const QSqlDatabase &db, const QStringList &attachmentIds)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    for (const QString &attachmentId : attachmentIds) {
        if (!SqlStatement::execute(query, QStringLiteral("SELECT 1 FROM attachments WHERE id = ?"),
                                   {attachmentId}))
            continue;
        const bool kept = query.next();
        query.finish();
        const QString path = AttachmentRepository::filePath(attachmentId);
        if (kept || path.isEmpty() || !QFile::exists(path))
            continue;
        if (!QFile::remove(path))
            qCWarning(lcStorage).noquote() << "NoteRepository::hardDelete could not remove" << path;
    }
}

} // namespace

/// Where each column of a note row sits in a result; looked up by name once per query.
struct NoteRepository::Columns
{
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
        , summaryTitle(record.indexOf(QStringLiteral("summary_title")))
        , summaryPreview(record.indexOf(QStringLiteral("summary_preview")))
    {}

    int rowId, id, notebookId, body, createdAt, updatedAt, modifiedAt, deletedAt, version,
        opVersion, syncStatus, isSample, ownerId, isShared, permission, summaryTitle,
        summaryPreview;
};

void NoteRepository::fromQuery(const QSqlQuery &query, const Columns &columns, Note &note)
{
    note.id = StoredValue::text(query.value(columns.id));
    note.notebookId = StoredValue::text(query.value(columns.notebookId));
    note.body = StoredValue::text(query.value(columns.body));
    note.createdAt = StoredValue::time(query.value(columns.createdAt));
    note.updatedAt = StoredValue::time(query.value(columns.updatedAt));
    note.modifiedAt = StoredValue::time(query.value(columns.modifiedAt));
    note.deletedAt = StoredValue::optionalTime(query.value(columns.deletedAt));
    note.version = query.value(columns.version).toInt();
    note.opVersion = query.value(columns.opVersion).toInt();
    note.syncStatus = StoredValue::syncStatus(query.value(columns.syncStatus));
    note.isSample = query.value(columns.isSample).toInt() != 0;
    note.ownerId = StoredValue::text(query.value(columns.ownerId));
    note.isShared = query.value(columns.isShared).toInt() != 0;
    note.permission = StoredValue::text(query.value(columns.permission));
    const QVariant title = query.value(columns.summaryTitle);
    if (!title.isNull()) {
        note.m_summaryBody = note.body;
        note.m_summaryTitle = StoredValue::text(title);
        note.m_summaryPreview = StoredValue::text(query.value(columns.summaryPreview));
        note.m_hasSummary = true;
    }
}

namespace {

// The stored notebook id: the column is NOT NULL, so "no notebook" is ''.
QString notebookColumn(const QString &notebookId)
{
    return notebookId.isNull() ? QStringLiteral("") : notebookId;
}

QString nowIso()
{
    return DateUtil::toIso(QDateTime::currentDateTimeUtc());
}

// The values of InsertSql for a note.
QVariantList insertValues(const Note &note)
{
    return {note.id,
            notebookColumn(note.notebookId),
            note.body,
            DateUtil::toIso(note.createdAt),
            DateUtil::toIso(note.updatedAt),
            DateUtil::toIso(note.modifiedAt),
            SqlStatement::isoOrNull(note.deletedAt),
            note.version,
            note.opVersion,
            syncStatusToString(note.syncStatus),
            note.isSample ? 1 : 0,
            SqlStatement::nullWhenEmpty(note.ownerId),
            note.isShared ? 1 : 0,
            SqlStatement::nullWhenEmpty(note.permission)};
}

// Writes the search text and the summary of a body, with its two statements prepared once
// for as many notes as it is given.
class BodyIndexer
{
public:
    explicit BodyIndexer(const QSqlDatabase &db) : m_text(db), m_summary(db)
    {
        m_prepared = m_text.prepare(QLatin1String(IndexTextSql)) &&
                     m_summary.prepare(QLatin1String(IndexSummarySql));
    }

    bool index(qint64 rowId, const QString &body, QString *errorText)
    {
        if (!m_prepared) {
            *errorText = (m_text.lastError().isValid() ? m_text : m_summary).lastError().text();
            return false;
        }
        const BodyText::Summary views = BodyText::summarize(body);
        if (!SqlStatement::executePrepared(m_text, {rowId, views.searchText})) {
            *errorText = m_text.lastError().text();
            return false;
        }
        if (!SqlStatement::executePrepared(m_summary, {rowId, views.title, views.preview})) {
            *errorText = m_summary.lastError().text();
            return false;
        }
        return true;
    }

private:
    QSqlQuery m_text;
    QSqlQuery m_summary;
    bool m_prepared = false;
};

/**
 * The typed text as a query the full-text engine cannot reject: every word quoted (quotes
 * inside doubled), the last one a prefix. Words without a letter or digit hold nothing the
 * index could match and are left out; an empty result means nothing searchable was typed.
 */
QString quotedQuery(const QString &text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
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
    return words.join(QLatin1Char(' ')) + QLatin1Char('*');
}

} // namespace

NoteRepository::NoteRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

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
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE likelihood(notes.deleted_at IS NOT NULL, 0.01)",
                {}, Order::LatestDeleted);
}

QList<Note> NoteRepository::getPending() const
{
    return list("notes LEFT JOIN note_summaries ON note_summaries.note_rowid = notes.rowid "
                "WHERE notes.sync_status = 'pending'");
}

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
    if (query.trimmed().isEmpty())
        return all();
    bool ok = false;
    List found = run(query + QLatin1Char('*'), &ok);
    if (ok)
        return found;
    const QString quoted = quotedQuery(query);
    if (quoted.isEmpty())
        return all();
    return run(quoted, &ok);
}

} // namespace

QList<Note> NoteRepository::search(const QString &query) const
{
    return runSearch<QList<Note>>(
        query,
        [this](const QString &match, bool *ok) {
            return list(SearchSql, {match}, Order::Rank, ok);
        },
        [this] { return getAll(); });
}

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
    return NoteSummaryReader(m_database).inNotebook(notebookColumn(notebookId));
}

QList<NoteSummary> NoteRepository::deletedSummaries() const
{
    return NoteSummaryReader(m_database).deleted();
}

QList<NoteSummary> NoteRepository::searchSummaries(const QString &query) const
{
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
    return NoteSummaryReader(m_database)
        .firstRowIds(notebookId ? std::optional<QString>(notebookColumn(*notebookId))
                                : std::nullopt,
                     count, oldestFirst);
}

QHash<qint64, NoteSummary> NoteRepository::summariesOfRows(const std::vector<qint64> &rowIds) const
{
    return NoteSummaryReader(m_database).ofRows(rowIds);
}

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
    QSqlQuery query(m_database->db());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM notes WHERE deleted_at IS NOT NULL")) ||
        !query.next())
        return 0;
    return query.value(0).toInt();
}

QString NoteRepository::quotedSearchQuery(const QString &query)
{
    return quotedQuery(query);
}

bool NoteRepository::indexBody(qint64 rowId, const QString &body, QString *errorText)
{
    return BodyIndexer(m_database->db()).index(rowId, body, errorText);
}

bool NoteRepository::writeWhole(const QString &savepoint, const char *failure,
                                const std::function<bool(QString *errorText)> &write)
{
    SqlSavepoint unit(m_database->db(), savepoint);
    QString errorText;
    bool ok = unit.isActive();
    if (!ok)
        errorText = unit.lastError().text();
    if (ok)
        ok = write(&errorText);
    if (ok && !unit.release()) {
        ok = false;
        errorText = unit.lastError().text();
    }
    if (!ok) {
        qCWarning(lcStorage).noquote() << failure << errorText;
        return false;
    }
    return true;
}

bool NoteRepository::insert(const Note &note)
{
    const bool stored = writeWhole(
        QStringLiteral("note_insert"), "NoteRepository::insert failed:", [&](QString *errorText) {
            QSqlQuery query(m_database->db());
            if (!SqlStatement::execute(query, QLatin1String(InsertSql), insertValues(note))) {
                *errorText = query.lastError().text();
                return false;
            }
            return indexBody(query.lastInsertId().toLongLong(), note.body, errorText);
        });
    if (stored)
        announceStored({note.id});
    return stored;
}

QList<bool> NoteRepository::insertAll(const QList<Note> &notes)
{
    QList<bool> stored(notes.size(), false);
    if (notes.isEmpty())
        return stored;
    // The full-text index writes what it collected at every savepoint; one savepoint for
    // all the notes makes that once instead of once a note.
    const bool whole = writeWhole(
        QStringLiteral("note_insert_all"),
        "NoteRepository::insertAll failed:", [&](QString *errorText) {
            QSqlQuery query(m_database->db());
            if (!query.prepare(QLatin1String(InsertSql))) {
                *errorText = query.lastError().text();
                return false;
            }
            BodyIndexer indexer(m_database->db());
            for (const Note &note : notes) {
                if (!SqlStatement::executePrepared(query, insertValues(note))) {
                    *errorText = query.lastError().text();
                    return false;
                }
                if (!indexer.index(query.lastInsertId().toLongLong(), note.body, errorText))
                    return false;
            }
            return true;
        });
    if (whole) {
        stored.fill(true);
        QStringList ids;
        ids.reserve(notes.size());
        for (const Note &note : notes)
            ids.append(note.id);
        announceStored(ids);
        return stored;
    }
    // A note failed and the savepoint undid them all: each goes in on its own now, so that
    // only the notes that fail stay out.
    for (qsizetype i = 0; i < notes.size(); ++i)
        stored[i] = insert(notes.at(i));
    return stored;
}

bool NoteRepository::update(const Note &note)
{
    const bool stored = writeWhole(
        QStringLiteral("note_update"), "NoteRepository::update failed:", [&](QString *errorText) {
            {
                QSqlQuery query(m_database->db());
                if (!SqlStatement::execute(
                        query, QLatin1String(UpdateSql),
                        {notebookColumn(note.notebookId), note.body,
                         DateUtil::toIso(note.updatedAt), DateUtil::toIso(note.modifiedAt),
                         SqlStatement::isoOrNull(note.deletedAt), note.version, note.opVersion,
                         syncStatusToString(note.syncStatus), note.isSample ? 1 : 0,
                         SqlStatement::nullWhenEmpty(note.ownerId), note.isShared ? 1 : 0,
                         SqlStatement::nullWhenEmpty(note.permission), note.id})) {
                    *errorText = query.lastError().text();
                    return false;
                }
                // A note deleted for good meanwhile: nothing was written, and saying so
                // keeps a caller from taking its text for stored.
                if (query.numRowsAffected() < 1) {
                    *errorText = QStringLiteral("no note with the id %1").arg(note.id);
                    return false;
                }
            }

            // A changed body lost its index entry and summary (trigger notes_au); they are
            // written again here. A note that lacks them for any other reason gets them back
            // too, while a write that leaves the body as it was (sync state, a move) costs
            // no indexing.
            QSqlQuery current(m_database->db());
            current.setForwardOnly(true);
            if (!SqlStatement::execute(
                    current,
                    QStringLiteral("SELECT notes.rowid, note_summaries.note_rowid IS NULL "
                                   "FROM notes LEFT JOIN note_summaries "
                                   "ON note_summaries.note_rowid = notes.rowid "
                                   "WHERE notes.id = ?"),
                    {note.id})) {
                *errorText = current.lastError().text();
                return false;
            }
            if (!current.next() || !current.value(1).toBool())
                return true;
            const qint64 rowId = current.value(0).toLongLong();
            current.finish();
            return indexBody(rowId, note.body, errorText);
        });
    if (stored)
        announceStored({note.id});
    return stored;
}

bool NoteRepository::softDelete(const QString &id)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notes SET deleted_at = ?, sync_status = 'pending' WHERE id = ?"),
            {nowIso(), id}) ||
        query.numRowsAffected() < 1)
        return false;
    StoreChange change = m_database->newChange();
    change.stored.insert(id);
    change.trashed.insert(id);
    announce(change);
    return true;
}

bool NoteRepository::restore(const QString &id)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query,
            QStringLiteral(
                "UPDATE notes SET deleted_at = NULL, sync_status = 'pending' WHERE id = ?"),
            {id}) ||
        query.numRowsAffected() < 1)
        return false;
    announceStored({id});
    return true;
}

bool NoteRepository::hardDelete(const QString &id)
{
    QStringList attachmentIds;
    {
        // The snapshots, attachments and to-do setting refer to the note, so they go first,
        // all in one unit: either the note and everything of it is gone, or nothing is.
        SqlSavepoint savepoint(m_database->db(), QStringLiteral("note_purge"));
        if (!savepoint.isActive())
            return false;
        QSqlQuery query(m_database->db());
        query.setForwardOnly(true);
        if (!SqlStatement::execute(
                query, QStringLiteral("SELECT id FROM attachments WHERE note_id = ?"), {id}))
            return false;
        while (query.next())
            attachmentIds << query.value(0).toString();
        query.finish();
        for (const char *table : NoteOwnedTables) {
            if (!SqlStatement::execute(
                    query,
                    QStringLiteral("DELETE FROM %1 WHERE note_id = ?").arg(QLatin1String(table)),
                    {id}))
                return false;
        }
        // The full-text entry and the summary go with the row (trigger notes_ad).
        if (!SqlStatement::execute(query, QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}))
            return false;
        query.finish();
        if (!savepoint.release())
            return false;
    }

    // Files only after the rows are gone for good: a failed purge keeps every file, and so
    // does one inside a caller's transaction (a sync batch) that is rolled back.
    if (!attachmentIds.isEmpty()) {
        m_database->runAfterCommit([database = m_database, attachmentIds] {
            removeFilesOfGoneAttachments(database->db(), attachmentIds);
        });
    }
    StoreChange change = m_database->newChange();
    change.purged.insert(id);
    announce(change);
    return true;
}

bool NoteRepository::moveToNotebook(const QString &noteId, const QString &notebookId)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(query,
                               QStringLiteral("UPDATE notes SET notebook_id = ?, modified_at = ?, "
                                              "sync_status = 'pending' WHERE id = ?"),
                               {notebookColumn(notebookId), nowIso(), noteId}) ||
        query.numRowsAffected() < 1)
        return false;
    announceStored({noteId});
    return true;
}

bool NoteRepository::markSynced(const QString &id, int version)
{
    QSqlQuery query(m_database->db());
    return SqlStatement::execute(
        query, QStringLiteral("UPDATE notes SET sync_status = 'synced', version = ? WHERE id = ?"),
        {version, id});
}

bool NoteRepository::markSyncedIfUnchanged(const Note &pushed, int version)
{
    return !markAllSyncedIfUnchanged({pushed}, {version}).isEmpty();
}

QStringList NoteRepository::markAllSyncedIfUnchanged(const QList<Note> &pushed,
                                                     const QList<int> &versions)
{
    QStringList marked;
    SqlSavepoint unit(m_database->db(), QStringLiteral("note_mark_synced"));
    QSqlQuery query(m_database->db());
    if (!unit.isActive() || !query.prepare(QLatin1String(MarkSyncedSql)))
        return marked;
    for (qsizetype i = 0; i < pushed.size() && i < versions.size(); ++i) {
        const Note &note = pushed.at(i);
        if (!SqlStatement::executePrepared(
                query, {versions.at(i), versions.at(i), note.id, note.version, note.body,
                        notebookColumn(note.notebookId), note.isDeleted() ? 0 : 1}))
            return QStringList(); // the savepoint takes back the marks made so far
        if (query.numRowsAffected() > 0)
            marked.append(note.id);
    }
    if (!unit.release())
        return QStringList();
    return marked;
}

bool NoteRepository::advanceSyncedVersion(const QString &id, int expected, int version)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notes SET op_version = ? WHERE id = ? AND op_version = ?"),
            {version, id, expected}))
        return false;
    return query.numRowsAffected() > 0;
}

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

bool NoteRepository::setIncludeInTodos(const QString &noteId, bool include)
{
    QSqlQuery query(m_database->db());
    return SqlStatement::execute(
        query,
        QStringLiteral("INSERT INTO note_task_settings (note_id, include_in_todos) "
                       "VALUES (?, ?) ON CONFLICT(note_id) DO UPDATE SET "
                       "include_in_todos = excluded.include_in_todos"),
        {noteId, include ? 1 : 0});
}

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

QHash<QString, int> NoteRepository::countByNotebook() const
{
    QHash<QString, int> counts;
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    // Counted from idx_notes_notebook_summary_list alone, without visiting the notes;
    // notebooks whose notes are all in the trash have no group.
    if (!query.exec(QStringLiteral("SELECT notebook_id, SUM(deleted_at IS NULL) AS live "
                                   "FROM notes GROUP BY notebook_id HAVING live > 0")))
        return counts;
    int total = 0;
    while (query.next()) {
        const int count = query.value(1).toInt();
        counts.insert(query.value(0).toString(), count);
        total += count;
    }
    // The "" entry is what All Notes shows: every note outside the trash.
    counts.insert(QString(""), total);
    return counts;
}

void NoteRepository::announce(const StoreChange &change)
{
    m_database->announceChange(this, change,
                               [this](const StoreChange &committed) { emit changed(committed); });
}

void NoteRepository::announceStored(const QStringList &ids)
{
    StoreChange change = m_database->newChange();
    change.stored = QSet<QString>(ids.cbegin(), ids.cend());
    announce(change);
}
