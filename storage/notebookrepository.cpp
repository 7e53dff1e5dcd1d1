// SPDX-License-Identifier: MIT
#include "storage/notebookrepository.h"

#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The list stops at `FROM notebooks ` with a trailing space, so list() can append its WHERE clause
// directly. fromQuery() reads these columns by name, so their order here does not matter.
const char SelectSql[] = "SELECT id, name, is_default, is_shared, owner_id, created_at, "
                         "updated_at, deleted_at, version, sync_status FROM notebooks ";

// Builds a Notebook from the current row, looking each column up by name in `record`. The integer
// flags count as true for any nonzero value. Timestamps are parsed from their ISO text by
// DateUtil.
Notebook fromQuery(const QSqlQuery &query, const QSqlRecord &record)
{
    const auto value = [&](const char *column) {
        return query.value(record.indexOf(QLatin1String(column)));
    };
    Notebook notebook;
    notebook.id = value("id").toString();
    notebook.name = value("name").toString();
    notebook.isDefault = value("is_default").toInt() != 0;
    notebook.isShared = value("is_shared").toInt() != 0;
    notebook.ownerId = value("owner_id").toString();
    notebook.createdAt = DateUtil::fromIso(value("created_at").toString());
    notebook.updatedAt = DateUtil::fromIso(value("updated_at").toString());
    // A NULL deleted_at converts to an empty string, just as '' does. Either one leaves deletedAt
    // unset, so isDeleted() is false.
    const QString deletedAt = value("deleted_at").toString();
    if (!deletedAt.isEmpty())
        notebook.deletedAt = DateUtil::fromIso(deletedAt);
    notebook.version = value("version").toLongLong();
    notebook.syncStatus = syncStatusFromString(value("sync_status").toString());
    return notebook;
}

} // namespace

NotebookRepository::NotebookRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

// Every read goes through here. `where` is appended to SelectSql, and `values` fill its `?` marks
// in order. SqlStatement::readAll runs the statement and maps each row with fromQuery().
QList<Notebook> NotebookRepository::list(const QString &where, const QVariantList &values) const
{
    return SqlStatement::readAll<Notebook>(m_database->db(), QLatin1String(SelectSql) + where,
                                           values, fromQuery);
}

QList<Notebook> NotebookRepository::getAll() const
{
    // is_default DESC puts flagged notebooks (1) before the others (0). Within each group they are
    // sorted by name.
    return list(QStringLiteral("WHERE deleted_at IS NULL ORDER BY is_default DESC, name ASC"), {});
}

std::optional<Notebook> NotebookRepository::getById(const QString &id) const
{
    // There is no deleted_at filter, so a trashed notebook is still found. When several rows
    // match, the first one read is returned.
    const QList<Notebook> found = list(QStringLiteral("WHERE id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<Notebook> NotebookRepository::getDefault() const
{
    // When several notebooks carry the flag, LIMIT 1 picks the first by name among those not
    // deleted.
    const QList<Notebook> found = list(
        QStringLiteral("WHERE is_default = 1 AND deleted_at IS NULL ORDER BY name ASC LIMIT 1"),
        {});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Notebook> NotebookRepository::getPending() const
{
    // The 'pending' literal is the same text that softDelete(), softDeleteIfEmpty() and restore()
    // write, and the same text markSyncedIfUnchanged() replaces with 'synced'.
    return list(QStringLiteral("WHERE sync_status = 'pending' ORDER BY is_default DESC, name ASC"),
                {});
}

bool NotebookRepository::insert(const Notebook &notebook)
{
    QSqlQuery query(m_database->db());
    // Booleans are stored as 1 or 0. The owner id and deletion time are converted by SqlStatement
    // helpers. On failure the database error is logged and nothing is announced.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("INSERT INTO notebooks (id, name, is_default, is_shared, "
                           "owner_id, created_at, updated_at, deleted_at, version, "
                           "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {notebook.id, notebook.name, notebook.isDefault ? 1 : 0, notebook.isShared ? 1 : 0,
             SqlStatement::nullWhenEmpty(notebook.ownerId), DateUtil::toIso(notebook.createdAt),
             DateUtil::toIso(notebook.updatedAt), SqlStatement::isoOrNull(notebook.deletedAt),
             notebook.version, syncStatusToString(notebook.syncStatus)})) {
        qCWarning(lcStorage).noquote()
            << "NotebookRepository::insert failed:" << query.lastError().text();
        return false;
    }
    announceStored(notebook.id);
    return true;
}

bool NotebookRepository::update(const Notebook &notebook)
{
    QSqlQuery query(m_database->db());
    // created_at is not in the SET list, so an update keeps the stored creation time. The id is
    // bound last, matching the `?` in the WHERE clause.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notebooks SET name = ?, is_default = ?, is_shared = ?, "
                           "owner_id = ?, updated_at = ?, deleted_at = ?, version = ?, "
                           "sync_status = ? WHERE id = ?"),
            {notebook.name, notebook.isDefault ? 1 : 0, notebook.isShared ? 1 : 0,
             SqlStatement::nullWhenEmpty(notebook.ownerId), DateUtil::toIso(notebook.updatedAt),
             SqlStatement::isoOrNull(notebook.deletedAt), notebook.version,
             syncStatusToString(notebook.syncStatus), notebook.id})) {
        qCWarning(lcStorage).noquote()
            << "NotebookRepository::update failed:" << query.lastError().text();
        return false;
    }
    // The statement ran but matched no row, so the id is not stored. The method returns false and
    // announces nothing, as the class contract requires.
    if (query.numRowsAffected() < 1) {
        qCWarning(lcStorage).noquote()
            << "NotebookRepository::update failed: no notebook with the id" << notebook.id;
        return false;
    }
    announceStored(notebook.id);
    return true;
}

bool NotebookRepository::softDelete(const QString &id)
{
    QSqlQuery query(m_database->db());
    // Stamps the current UTC time and marks the row pending so the deletion will be pushed. There
    // is no deleted_at check, so deleting an already deleted notebook succeeds again and moves its
    // timestamp. A failed statement and an unknown id both return false without logging.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notebooks SET deleted_at = ?, sync_status = 'pending' "
                           "WHERE id = ?"),
            {DateUtil::toIso(QDateTime::currentDateTimeUtc()), id}) ||
        query.numRowsAffected() < 1)
        return false;
    announceStored(id);
    return true;
}

bool NotebookRepository::softDeleteIfEmpty(const QString &id, QString *errorText)
{
    QSqlQuery query(m_database->db());
    // NOT EXISTS looks at every note filed in the notebook whatever its deleted_at, so a notebook
    // whose only note is in the trash is kept. The `deleted_at IS NULL` condition makes a second
    // call on a deleted notebook match nothing.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notebooks SET deleted_at = ?, sync_status = 'pending' "
                           "WHERE id = ? AND deleted_at IS NULL AND NOT EXISTS "
                           "(SELECT 1 FROM notes WHERE notes.notebook_id = notebooks.id)"),
            {DateUtil::toIso(QDateTime::currentDateTimeUtc()), id})) {
        qCWarning(lcStorage).noquote()
            << "NotebookRepository::softDeleteIfEmpty failed:" << query.lastError().text();
        // errorText is set only when the statement itself fails. When the statement runs but
        // matches no row, errorText is left untouched, so the caller can tell "not deleted" apart
        // from "failed".
        if (errorText)
            *errorText = query.lastError().text();
        return false;
    }
    if (query.numRowsAffected() < 1)
        return false;
    announceStored(id);
    return true;
}

bool NotebookRepository::restore(const QString &id)
{
    QSqlQuery query(m_database->db());
    // Nothing checks that the notebook was deleted. Restoring a live notebook still marks it
    // pending and announces it.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notebooks SET deleted_at = NULL, sync_status = 'pending' "
                           "WHERE id = ?"),
            {id}) ||
        query.numRowsAffected() < 1)
        return false;
    announceStored(id);
    return true;
}

bool NotebookRepository::markSyncedIfUnchanged(const Notebook &pushed, qint64 version)
{
    QSqlQuery query(m_database->db());
    // The `?` marks are bound in order: the new version, the id, the pushed name, the pushed
    // version, and 1 for a live notebook or 0 for a trashed one. `(deleted_at IS NULL)` yields 1
    // or 0 to compare against that last value. Example: a notebook is pushed as "A" at version 3
    // and live, then renamed "B" before this call. The name no longer matches, zero rows change,
    // and it stays pending.
    if (!SqlStatement::execute(
            query,
            QStringLiteral("UPDATE notebooks SET sync_status = 'synced', "
                           "version = ? WHERE id = ? AND name = ? AND "
                           "version = ? AND (deleted_at IS NULL) = ?"),
            {version, pushed.id, pushed.name, pushed.version, pushed.isDeleted() ? 0 : 1})) {
        qCWarning(lcStorage).noquote()
            << "NotebookRepository::markSyncedIfUnchanged failed:" << query.lastError().text();
        return false;
    }
    // Zero rows means the notebook changed since the push. This is an expected outcome, so it
    // returns false without a warning.
    if (query.numRowsAffected() <= 0)
        return false;
    announceStored(pushed.id);
    return true;
}

int NotebookRepository::countNotes(const QString &id) const
{
    // Counts only notes outside the trash. A failed statement or a missing row gives 0, the same
    // answer as a notebook with no notes.
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    if (!SqlStatement::execute(query,
                               QStringLiteral("SELECT count(*) FROM notes WHERE notebook_id = ? "
                                              "AND deleted_at IS NULL"),
                               {id}) ||
        !query.next())
        return 0;
    return query.value(0).toInt();
}

void NotebookRepository::announce(const StoreChange &change)
{
    // Database receives this repository and a callback. The callback emits changed() with the
    // change it is given and then notebooksChanged(), in that order.
    m_database->announceChange(this, change, [this](const StoreChange &committed) {
        emit changed(committed);
        emit notebooksChanged();
    });
}

void NotebookRepository::emitNotebooksChanged()
{
    // A fresh change from Database with nothing added to `stored`, so it names no notebook.
    announce(m_database->newChange());
}

void NotebookRepository::announceStored(const QString &id)
{
    // The same fresh change with the written id added to `stored`. Each successful write above
    // announces through this.
    StoreChange change = m_database->newChange();
    change.stored.insert(id);
    announce(change);
}
