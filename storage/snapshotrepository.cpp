// SPDX-License-Identifier: MIT
#include "storage/snapshotrepository.h"

#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Finds each column by name in the select's record, so the order of the select's columns does not
// matter; the stored time text goes back through DateUtil::fromIso.
NoteSnapshot fromQuery(const QSqlQuery &query, const QSqlRecord &record)
{
    NoteSnapshot snapshot;
    snapshot.id = query.value(record.indexOf(QStringLiteral("id"))).toString();
    snapshot.noteId = query.value(record.indexOf(QStringLiteral("note_id"))).toString();
    snapshot.version = query.value(record.indexOf(QStringLiteral("version"))).toLongLong();
    snapshot.body = query.value(record.indexOf(QStringLiteral("body"))).toString();
    snapshot.createdAt =
        DateUtil::fromIso(query.value(record.indexOf(QStringLiteral("created_at"))).toString());
    return snapshot;
}

} // namespace

SnapshotRepository::SnapshotRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

// `where` is appended to the fixed select and carries the one placeholder, which is bound to
// `value`; both callers pass fixed clauses. A failed select gives an empty list.
QList<NoteSnapshot> SnapshotRepository::list(const QString &where, const QString &value) const
{
    return SqlStatement::readAll<NoteSnapshot>(
        m_database->db(),
        QStringLiteral("SELECT id, note_id, version, body, created_at FROM note_snapshots ") +
            where,
        {value}, fromQuery);
}

QList<NoteSnapshot> SnapshotRepository::getByNoteId(const QString &noteId) const
{
    return list(QStringLiteral("WHERE note_id = ? ORDER BY version DESC"), noteId);
}

// An empty result, which a failed select also gives, yields no value; otherwise the first row is
// taken.
std::optional<NoteSnapshot> SnapshotRepository::getById(const QString &id) const
{
    const QList<NoteSnapshot> found = list(QStringLiteral("WHERE id = ?"), id);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool SnapshotRepository::insert(const NoteSnapshot &snapshot)
{
    QSqlQuery query(m_database->db());
    // A row that conflicts with a unique key of the table is replaced instead of failing the
    // insert, so this also rewrites an existing snapshot.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO note_snapshots "
                                 "(id, note_id, version, body, created_at) "
                                 "VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(snapshot.id);
    query.addBindValue(snapshot.noteId);
    query.addBindValue(snapshot.version);
    query.addBindValue(snapshot.body);
    // Stored as DateUtil::toIso text, which fromQuery reads back with fromIso.
    query.addBindValue(DateUtil::toIso(snapshot.createdAt));
    if (!query.exec()) {
        qCWarning(lcStorage).noquote()
            << "SnapshotRepository::insert failed:" << query.lastError().text();
        return false;
    }
    return true;
}

bool SnapshotRepository::deleteByNoteId(const QString &noteId)
{
    QSqlQuery query(m_database->db());
    query.prepare(QStringLiteral("DELETE FROM note_snapshots WHERE note_id = ?"));
    query.addBindValue(noteId);
    // False only when the statement fails; a note with no snapshots still gives true, with nothing
    // deleted.
    return query.exec();
}
