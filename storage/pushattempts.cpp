// SPDX-License-Identifier: MIT
#include "storage/pushattempts.h"

#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Keeps unanswered note pushes as rows of sync_queue, each payload a compact JSON of version, body
// hash, notebook and trash state. record() builds each payload with payloadOf() and looks up the
// note's rows through SelectSql. A row with identical payload bytes is reused; otherwise a new row
// is inserted. ofNotes() reads the same rows back through attemptOf(). forgetRows() deletes by row
// id and forgetNotes() by note. The shared select is ordered by id, so attempts come oldest first.
const char SelectSql[] = "SELECT id, payload FROM sync_queue "
                         "WHERE entity_type = 'note' AND action = 'push' AND entity_id = ? "
                         "ORDER BY id";

// Byte equality of payloads is the duplicate test, so equal attempts must serialize identically.
// QJsonObject keeps its keys sorted and Compact adds no spaces, so the same state and version
// always give the same bytes.
QByteArray payloadOf(const NoteRepository::SentNote &note, qint64 version)
{
    // The version as text: every 64-bit version is read back exactly.
    const QJsonObject payload{{QStringLiteral("version"), QString::number(version)},
                              {QStringLiteral("body_hash"), note.bodyHash},
                              {QStringLiteral("notebook_id"), note.notebookId},
                              {QStringLiteral("in_trash"), note.inTrash}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

std::optional<PushAttempts::Attempt> attemptOf(qint64 rowId, const QString &noteId,
                                               const QString &payload)
{
    // Text that is not JSON gives an empty object. Its version then reads as "", toLongLong()
    // fails, and the row is left out.
    const QJsonObject object = QJsonDocument::fromJson(payload.toUtf8()).object();
    bool ok = false;
    PushAttempts::Attempt attempt;
    attempt.rowId = rowId;
    attempt.noteId = noteId;
    attempt.version = object.value(QLatin1String("version")).toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    attempt.bodyHash = object.value(QLatin1String("body_hash")).toString();
    // A missing notebook_id reads as "" (no notebook), not as a null text, matching the stored
    // form.
    attempt.notebookId = object.value(QLatin1String("notebook_id")).toString(QStringLiteral(""));
    attempt.inTrash = object.value(QLatin1String("in_trash")).toBool();
    return attempt;
}

} // namespace

PushAttempts::PushAttempts(Database *database) : m_database(database) {}

bool PushAttempts::record(const QList<NoteRepository::SentNote> &sent,
                          const QList<qint64> &versions, QList<qint64> *rowIds, QList<bool> *added)
{
    rowIds->clear();
    added->clear();
    QSqlQuery find(m_database->db());
    QSqlQuery insert(m_database->db());
    find.setForwardOnly(true);
    // On any failure both output lists are cleared, so a caller never sees a partial result.
    const auto fail = [&](const QSqlQuery &query) {
        qCWarning(lcStorage).noquote()
            << "PushAttempts::record failed:" << query.lastError().text();
        rowIds->clear();
        added->clear();
        return false;
    };
    if (!find.prepare(QLatin1String(SelectSql)))
        return fail(find);
    if (!insert.prepare(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, action, "
                                       "payload, created_at) VALUES ('note', ?, 'push', ?, ?)")))
        return fail(insert);
    // One timestamp is shared by every row inserted in this call.
    const QString now = DateUtil::toIso(QDateTime::currentDateTimeUtc());
    // Notes and versions are paired by position, and the longer list's extra entries are ignored:
    // 3 notes with 2 versions record only the first two.
    for (qsizetype i = 0; i < sent.size() && i < versions.size(); ++i) {
        const NoteRepository::SentNote &note = sent.at(i);
        const QByteArray payload = payloadOf(note, versions.at(i));
        if (!SqlStatement::executePrepared(find, {note.id}))
            return fail(find);
        qint64 existing = 0;
        while (find.next()) {
            // The first row with identical payload wins. Row ids start above 0, so existing stays
            // 0 only when none matched.
            if (find.value(1).toString().toUtf8() == payload) {
                existing = find.value(0).toLongLong();
                break;
            }
        }
        // finish() releases the result set before the insert runs and before find is run again for
        // the next note.
        find.finish();
        if (existing > 0) {
            rowIds->append(existing);
            added->append(false);
            continue;
        }
        if (!SqlStatement::executePrepared(insert, {note.id, QString::fromUtf8(payload), now}))
            return fail(insert);
        rowIds->append(insert.lastInsertId().toLongLong());
        added->append(true);
    }
    return true;
}

bool PushAttempts::forgetRows(const QList<qint64> &rowIds)
{
    QSqlQuery query(m_database->db());
    if (!query.prepare(QStringLiteral("DELETE FROM sync_queue WHERE id = ?")))
        return false;
    // Stops at the first failed delete and returns false; rows deleted before it stay deleted.
    for (const qint64 rowId : rowIds) {
        if (!SqlStatement::executePrepared(query, {rowId}))
            return false;
    }
    return true;
}

bool PushAttempts::forgetNotes(const QStringList &noteIds)
{
    QSqlQuery query(m_database->db());
    if (!query.prepare(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = 'note' AND "
                                      "action = 'push' AND entity_id = ?")))
        return false;
    for (const QString &noteId : noteIds) {
        if (!SqlStatement::executePrepared(query, {noteId}))
            return false;
    }
    return true;
}

QHash<QString, QList<PushAttempts::Attempt>> PushAttempts::ofNotes(const QStringList &noteIds) const
{
    QHash<QString, QList<Attempt>> found;
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    if (!query.prepare(QLatin1String(SelectSql)))
        return found;
    for (const QString &noteId : noteIds) {
        // A note whose query fails is skipped silently and the others are still read, so the
        // result cannot show a failure.
        if (!SqlStatement::executePrepared(query, {noteId}))
            continue;
        while (query.next()) {
            if (const std::optional<Attempt> attempt =
                    attemptOf(query.value(0).toLongLong(), noteId, query.value(1).toString()))
                found[noteId].append(*attempt);
        }
        query.finish();
    }
    return found;
}
