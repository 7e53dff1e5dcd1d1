// SPDX-License-Identifier: MIT
// Writing notes: inserts, updates, the trash, purges, sync marks and the to-do setting, each
// announced once it has taken effect (changed()).
#include "storage/noterepository.h"

#include "storage/attachmentrepository.h"
#include "storage/bodytext.h"
#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/sqlsavepoint.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"
#include "storage/storedvalue.h"
#include "storage/todowriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

namespace {

const char InsertSql[] =
    "INSERT INTO notes (id, notebook_id, body, created_at, updated_at, modified_at, deleted_at, "
    "version, op_version, sync_status, is_sample, owner_id, is_shared, permission, "
    "synced_body_hash, synced_notebook_id, synced_in_trash) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

const char UpdateSql[] =
    "UPDATE notes SET notebook_id = ?, body = ?, updated_at = ?, modified_at = ?, "
    "deleted_at = ?, version = ?, op_version = ?, sync_status = ?, is_sample = ?, "
    "owner_id = ?, is_shared = ?, permission = ?, synced_body_hash = ?, "
    "synced_notebook_id = ?, synced_in_trash = ? WHERE id = ?";

const char IndexTextSql[] = "INSERT OR REPLACE INTO notes_fts(rowid, body) VALUES (?, ?)";
const char IndexSummarySql[] =
    "INSERT OR REPLACE INTO note_summaries (note_rowid, title, preview) VALUES (?, ?, ?)";

// What a mark compares with the note as it was sent. The trash state is compared, not the
// trash time: trashing a note a second time while it was on its way to the sync service
// changes nothing another device would see differently.
const char SentStateSql[] =
    "SELECT version, notebook_id, deleted_at IS NOT NULL, %1 FROM notes WHERE id = ?";
// The local version never goes down: a service that numbers versions itself may hold the
// note below the count of its local saves.
const char MarkSyncedSql[] =
    "UPDATE notes SET sync_status = 'synced', version = MAX(version, ?), op_version = ?, "
    "synced_body_hash = ?, synced_notebook_id = ?, synced_in_trash = ? WHERE id = ?";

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

// The notebook and trash state the sync service last confirmed, stored only along with the
// text they belong to (Note::hasSyncedState()).
QVariant syncedNotebookColumn(const Note &note)
{
    if (!note.hasSyncedState())
        return QVariant(QMetaType(QMetaType::QString));
    return note.syncedNotebookId.isNull() ? QStringLiteral("") : note.syncedNotebookId;
}

QVariant syncedTrashColumn(const Note &note)
{
    if (!note.hasSyncedState())
        return QVariant(QMetaType(QMetaType::Int));
    return note.syncedInTrash ? 1 : 0;
}

QString nowIso()
{
    return DateUtil::toIso(QDateTime::currentDateTimeUtc());
}

// Writes the search text, the summary and the to-dos of a body (where the database keeps
// them), with their statements prepared once for as many notes as it is given.
class BodyIndexer
{
public:
    explicit BodyIndexer(Database *database)
        : m_text(database->db())
        , m_summary(database->db())
        , m_todos(database->hasTodoStore() ? std::make_unique<TodoWriter>(database->db()) : nullptr)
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
        return !m_todos || m_todos->write(rowId, body, errorText);
    }

private:
    QSqlQuery m_text;
    QSqlQuery m_summary;
    std::unique_ptr<TodoWriter> m_todos;
    bool m_prepared = false;
};

} // namespace

// The values of InsertSql for a note.
QVariantList NoteRepository::insertValues(const Note &note)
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
            SqlStatement::nullWhenEmpty(note.permission),
            SqlStatement::nullWhenEmpty(note.syncedBodyHash),
            syncedNotebookColumn(note),
            syncedTrashColumn(note)};
}

bool NoteRepository::indexBody(qint64 rowId, const QString &body, QString *errorText)
{
    return BodyIndexer(m_database).index(rowId, body, errorText);
}

bool NoteRepository::writeWhole(const QString &savepoint, const char *failure,
                                const std::function<bool(QString *errorText)> &write)
{
    SqlSavepoint unit(m_database, savepoint);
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
            BodyIndexer indexer(m_database);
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
    // In a transaction that is the unit of its writes nothing was undone: the whole of it
    // goes (Database::makeTransactionTheUnit()).
    if (m_database->isTransactionTheUnit())
        return stored;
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
                         SqlStatement::nullWhenEmpty(note.permission),
                         SqlStatement::nullWhenEmpty(note.syncedBodyHash),
                         syncedNotebookColumn(note), syncedTrashColumn(note), note.id})) {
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

            // A changed body lost its index entry, summary and to-dos (triggers notes_au and
            // note_todos_au); they are written again here. A note that lacks them for any
            // other reason gets them back too, while a write that leaves the body as it was
            // (sync state, a move) costs no indexing.
            const bool keepsTodos = m_database->hasTodoStore();
            QSqlQuery current(m_database->db());
            current.setForwardOnly(true);
            if (!SqlStatement::execute(
                    current,
                    keepsTodos ? QStringLiteral("SELECT notes.rowid, note_summaries.note_rowid IS "
                                                "NULL, note_todo_scans.note_rowid IS NULL "
                                                "FROM notes LEFT JOIN note_summaries "
                                                "ON note_summaries.note_rowid = notes.rowid "
                                                "LEFT JOIN note_todo_scans "
                                                "ON note_todo_scans.note_rowid = notes.rowid "
                                                "WHERE notes.id = ?")
                               : QStringLiteral("SELECT notes.rowid, note_summaries.note_rowid IS "
                                                "NULL, 0 FROM notes LEFT JOIN note_summaries "
                                                "ON note_summaries.note_rowid = notes.rowid "
                                                "WHERE notes.id = ?"),
                    {note.id})) {
                *errorText = current.lastError().text();
                return false;
            }
            if (!current.next())
                return true;
            const qint64 rowId = current.value(0).toLongLong();
            const bool lacksSummary = current.value(1).toBool();
            const bool lacksTodos = current.value(2).toBool();
            current.finish();
            if (lacksSummary)
                return indexBody(rowId, note.body, errorText);
            if (lacksTodos)
                return TodoWriter(m_database->db()).write(rowId, note.body, errorText);
            return true;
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
        SqlSavepoint savepoint(m_database, QStringLiteral("note_purge"));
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

bool NoteRepository::markSynced(const QString &id, qint64 version)
{
    // What the note holds now is what the service holds.
    const std::optional<Note> note = getById(id);
    if (!note)
        return true;
    QSqlQuery query(m_database->db());
    return SqlStatement::execute(
        query,
        QStringLiteral("UPDATE notes SET sync_status = 'synced', version = ?, "
                       "synced_body_hash = ?, synced_notebook_id = notebook_id, "
                       "synced_in_trash = (deleted_at IS NOT NULL) WHERE id = ?"),
        {version, Note::bodyHash(note->body), id});
}

NoteRepository::SentNote NoteRepository::SentNote::of(const Note &note)
{
    SentNote sent;
    sent.id = note.id;
    sent.version = note.version;
    sent.syncedVersion = note.opVersion;
    const QByteArray utf8 = note.body.toUtf8();
    sent.bodyHash = Note::bodyHashOfUtf8(utf8);
    sent.bodyKey = bodyKeyOf(utf8);
    sent.notebookId = notebookColumn(note.notebookId);
    sent.inTrash = note.isDeleted();
    return sent;
}

size_t NoteRepository::SentNote::bodyKeyOf(QByteArrayView utf8)
{
    return qHashBits(utf8.data(), size_t(utf8.size()), 0x5eed);
}

bool NoteRepository::markSyncedIfUnchanged(const Note &pushed, qint64 version)
{
    return !markAllSyncedIfUnchanged({SentNote::of(pushed)}, {version}).isEmpty();
}

QStringList NoteRepository::markAllSyncedIfUnchanged(const QList<SentNote> &sent,
                                                     const QList<qint64> &versions)
{
    QStringList marked;
    SqlSavepoint unit(m_database, QStringLiteral("note_mark_synced"));
    QSqlQuery state(m_database->db());
    QSqlQuery mark(m_database->db());
    state.setForwardOnly(true);
    // The body as its bytes: compared by its quick key, never hashed whole again.
    if (!unit.isActive() ||
        !state.prepare(
            QString::fromLatin1(SentStateSql)
                .arg(StoredValue::textColumn(QStringLiteral("body"), m_database->isUtf8()))) ||
        !mark.prepare(QLatin1String(MarkSyncedSql)))
        return marked;
    for (qsizetype i = 0; i < sent.size() && i < versions.size(); ++i) {
        const SentNote &note = sent.at(i);
        if (!SqlStatement::executePrepared(state, {note.id}))
            return QStringList(); // the savepoint takes back the marks made so far
        // Saved, moved, trashed or restored since it was sent: it stays pending. The body
        // was sent as the text read from its bytes, which are those bytes unless they were
        // not UTF-8.
        const auto sameBody = [&note](const QVariant &body) {
            return SentNote::bodyKeyOf(StoredValue::bytes(body)) == note.bodyKey ||
                   SentNote::bodyKeyOf(StoredValue::text(body).toUtf8()) == note.bodyKey;
        };
        const bool unchanged = state.next() && state.value(0).toLongLong() == note.version &&
                               StoredValue::text(state.value(1)) == note.notebookId &&
                               (state.value(2).toInt() != 0) == note.inTrash &&
                               sameBody(state.value(3));
        state.finish();
        if (!unchanged)
            continue;
        if (!SqlStatement::executePrepared(mark, {versions.at(i), versions.at(i), note.bodyHash,
                                                  note.notebookId, note.inTrash ? 1 : 0, note.id}))
            return QStringList();
        marked.append(note.id);
    }
    if (!unit.release())
        return QStringList();
    return marked;
}

bool NoteRepository::advanceSyncedVersion(const QString &id, qint64 expected, qint64 version,
                                          const SentNote &held)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notes SET op_version = ?, synced_body_hash = ?, "
                           "synced_notebook_id = ?, synced_in_trash = ? "
                           "WHERE id = ? AND op_version = ?"),
            {version, held.bodyHash, held.notebookId, held.inTrash ? 1 : 0, id, expected}))
        return false;
    return query.numRowsAffected() > 0;
}

bool NoteRepository::setIncludeInTodos(const QString &noteId, bool include)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query,
            QStringLiteral("INSERT INTO note_task_settings (note_id, include_in_todos) "
                           "VALUES (?, ?) ON CONFLICT(note_id) DO UPDATE SET "
                           "include_in_todos = excluded.include_in_todos"),
            {noteId, include ? 1 : 0}))
        return false;
    StoreChange change = m_database->newChange();
    change.stored.insert(noteId);
    change.localSettings.insert(noteId);
    announce(change);
    return true;
}

void NoteRepository::announce(const StoreChange &change)
{
    m_database->announceChange(this, change, [this](const StoreChange &committed) {
        for (const QString &id : committed.trashed)
            emit noteDeleted(id);
        for (const QString &id : committed.purged)
            emit notePurged(id);
        emit changed(committed);
        emit notesChanged();
    });
}

void NoteRepository::emitNotesChanged()
{
    announce(m_database->newChange());
}

void NoteRepository::announceStored(const QStringList &ids)
{
    StoreChange change = m_database->newChange();
    change.stored = QSet<QString>(ids.cbegin(), ids.cend());
    announce(change);
}

bool NoteRepository::settleSearchIndex(int budgetMs)
{
    // Pages of merging per statement: a few milliseconds each, so that the budget holds.
    constexpr int MergePages = 100;
    QElapsedTimer spent;
    spent.start();
    if (!m_database->transaction())
        return false;
    QSqlQuery query(m_database->db());
    bool merged = true;
    bool settled = false;
    while (!settled) {
        const qint64 before = m_database->totalChanges();
        merged = SqlStatement::execute(
            query, QStringLiteral("INSERT INTO notes_fts(notes_fts, rank) VALUES ('merge', ?)"),
            {MergePages});
        if (!merged || before < 0)
            break;
        // A merge that found nothing due changes fewer than two rows.
        settled = m_database->totalChanges() - before < 2;
        if (spent.elapsed() >= budgetMs)
            break;
    }
    const QString error = merged ? QString() : query.lastError().text();
    query.finish();
    if (merged && m_database->commit())
        return settled;
    qCWarning(lcStorage).noquote() << "The search index could not be merged:"
                                   << (merged ? m_database->db().lastError().text() : error);
    m_database->rollback();
    return false;
}
