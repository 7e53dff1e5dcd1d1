// SPDX-License-Identifier: MIT
#include "storage/attachmentrepository.h"

#include "storage/database.h"
#include "storage/dateutil.h"
#include "storage/filecommit.h"
#include "storage/platform.h"
#include "storage/sqlstatement.h"
#include "storage/storagelog.h"
#include "storage/uuidgenerator.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Every read appends its own clause to this text, which is why it ends in a space: a `where` of
// "WHERE id = ?" yields "... FROM attachments WHERE id = ?".
const char SelectSql[] = "SELECT id, note_id, filename, mime_type, size_bytes, created_at, "
                         "sync_status FROM attachments ";

// Columns are looked up by name in `record` rather than by position, so the order of SelectSql's
// column list can change without touching this. The lookups are repeated for each row read.
Attachment fromQuery(const QSqlQuery &query, const QSqlRecord &record)
{
    Attachment attachment;
    attachment.id = query.value(record.indexOf(QStringLiteral("id"))).toString();
    attachment.noteId = query.value(record.indexOf(QStringLiteral("note_id"))).toString();
    attachment.filename = query.value(record.indexOf(QStringLiteral("filename"))).toString();
    attachment.mimeType = query.value(record.indexOf(QStringLiteral("mime_type"))).toString();
    attachment.sizeBytes = query.value(record.indexOf(QStringLiteral("size_bytes"))).toLongLong();
    attachment.createdAt =
        DateUtil::fromIso(query.value(record.indexOf(QStringLiteral("created_at"))).toString());
    attachment.syncStatus =
        syncStatusFromString(query.value(record.indexOf(QStringLiteral("sync_status"))).toString());
    return attachment;
}

} // namespace

AttachmentRepository::AttachmentRepository(Database *database, QObject *parent)
    : QObject(parent), m_database(database)
{}

QList<Attachment> AttachmentRepository::list(const QString &where, const QVariantList &values) const
{
    // `where` may hold a WHERE, an ORDER BY or both, or be empty. Its "?" marks take `values` in
    // order.
    return SqlStatement::readAll<Attachment>(m_database->db(), QLatin1String(SelectSql) + where,
                                             values, fromQuery);
}

std::optional<Attachment> AttachmentRepository::getById(const QString &id) const
{
    // When several rows share the id, only the first one read is returned.
    const QList<Attachment> found = list(QStringLiteral("WHERE id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// Ties in created_at (two files attached within one millisecond) keep the order of adding.
QList<Attachment> AttachmentRepository::getByNoteId(const QString &noteId) const
{
    // The second sort key, rowid, decides between rows that share created_at.
    return list(QStringLiteral("WHERE note_id = ? ORDER BY created_at ASC, rowid ASC"), {noteId});
}

QList<Attachment> AttachmentRepository::getAll() const
{
    return list(QStringLiteral("ORDER BY created_at ASC, rowid ASC"), {});
}

QList<Attachment> AttachmentRepository::getPending() const
{
    // The status is matched as stored text, so this finds only rows whose sync_status is exactly
    // 'pending'.
    return list(QStringLiteral("WHERE sync_status = 'pending' ORDER BY created_at ASC, rowid ASC"),
                {});
}

bool AttachmentRepository::markSynced(const QString &id)
{
    QSqlQuery query(m_database->db());
    // No change is announced. An id with no record also returns true, since an UPDATE that touches
    // no row still succeeds.
    query.prepare(QStringLiteral("UPDATE attachments SET sync_status = 'synced' WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        qCWarning(lcStorage).noquote()
            << "AttachmentRepository::markSynced failed:" << query.lastError().text();
        return false;
    }
    return true;
}

bool AttachmentRepository::markRefused(const QString &id)
{
    QSqlQuery query(m_database->db());
    if (!SqlStatement::execute(
            query, QStringLiteral("UPDATE attachments SET sync_status = 'conflict' WHERE id = ?"),
            {id})) {
        qCWarning(lcStorage).noquote()
            << "AttachmentRepository::markRefused failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// The row only: the bytes are written separately with saveFile(). A row is counted as stored only
// once the INSERT succeeds.
bool AttachmentRepository::insert(const Attachment &attachment)
{
    QSqlQuery query(m_database->db());
    query.prepare(QStringLiteral("INSERT INTO attachments (id, note_id, filename, mime_type, "
                                 "size_bytes, created_at, sync_status) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(attachment.id);
    query.addBindValue(attachment.noteId);
    query.addBindValue(attachment.filename);
    query.addBindValue(attachment.mimeType);
    query.addBindValue(attachment.sizeBytes);
    query.addBindValue(DateUtil::toIso(attachment.createdAt));
    query.addBindValue(syncStatusToString(attachment.syncStatus));
    if (!query.exec()) {
        qCWarning(lcStorage).noquote()
            << "AttachmentRepository::insert failed:" << query.lastError().text();
        return false;
    }
    // The change is announced only after the row exists, so a listener that reads it back finds
    // it.
    StoreChange change = m_database->newChange();
    change.stored.insert(attachment.id);
    announce(change);
    return true;
}

bool AttachmentRepository::deleteById(const QString &id)
{
    // The record first: should that fail, the file it names stays, so no record is ever
    // left pointing at a missing file.
    QSqlQuery query(m_database->db());
    // A missing id deletes nothing, yet the call still returns true and announces the id as
    // purged.
    query.prepare(QStringLiteral("DELETE FROM attachments WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        qCWarning(lcStorage).noquote()
            << "AttachmentRepository::deleteById failed:" << query.lastError().text();
        return false;
    }
    const QString path = filePath(id);
    // An unsafe id gives an empty path, so no file is touched, but the record is already gone.
    if (!path.isEmpty()) {
        QFile file(path);
        // A failed removal is only logged: the record is gone, and the stray file is left for
        // removeFilesWithoutRecord().
        if (file.exists() && !file.remove())
            qCWarning(lcStorage).noquote()
                << "AttachmentRepository::deleteById failed:" << path << "-" << file.errorString();
    }
    StoreChange change = m_database->newChange();
    change.purged.insert(id);
    announce(change);
    return true;
}

bool AttachmentRepository::deleteByNoteId(const QString &noteId)
{
    bool allDeleted = true;
    // The list is read once, before any deletion. A failure does not stop the loop, so the other
    // attachments are still deleted. A note without attachments returns true.
    const QList<Attachment> attachments = getByNoteId(noteId);
    for (const Attachment &attachment : attachments) {
        if (!deleteById(attachment.id))
            allDeleted = false;
    }
    return allDeleted;
}

int AttachmentRepository::removeFilesWithoutRecord()
{
    // Nothing is removed on a doubt: not while a transaction may hold records not yet
    // committed, and not when the records cannot be read.
    if (m_database->isInTransaction())
        return 0;
    QSet<QString> recorded;
    QSqlQuery query(m_database->db());
    query.setForwardOnly(true);
    // Forward-only reading is enough for a single pass and keeps the driver from caching rows.
    if (!query.exec(QStringLiteral("SELECT id FROM attachments"))) {
        qCWarning(lcStorage).noquote()
            << "AttachmentRepository::removeFilesWithoutRecord:" << query.lastError().text();
        return 0;
    }
    while (query.next())
        recorded.insert(query.value(0).toString());
    // next() also returns false on a read error. This tells that case apart from the true end of
    // rows, so a half-read set never causes files to be removed.
    if (query.lastError().isValid())
        return 0;
    // This releases the statement before the files are handled.
    query.finish();

    // Every plain file that names no record goes, the hidden half-written ones of a file
    // save that never finished too; folders are not ours to judge.
    QDir folder(Platform::attachmentsDir());
    int removed = 0;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // File names are compared with ids exactly. A file named after an existing id is kept even
        // if it is empty or half written.
        if (recorded.contains(name))
            continue;
        if (folder.remove(name))
            ++removed;
        else
            qCWarning(lcStorage).noquote()
                << "AttachmentRepository: cannot remove" << folder.filePath(name);
    }
    if (removed > 0)
        qCInfo(lcStorage).noquote()
            << "Removed" << removed << "attachment files that no record names";
    return removed;
}

std::optional<Attachment> AttachmentRepository::copyToNote(const QString &id, const QString &noteId)
{
    const std::optional<Attachment> source = getById(id);
    if (!source)
        return std::nullopt;
    const QByteArray bytes = loadFile(id);
    // An empty result means a missing or unreadable file, unless the record says the file was
    // empty. For example, sizeBytes 0 with no bytes is copied as an empty file, while sizeBytes 5
    // with no bytes fails.
    if (bytes.isEmpty() && source->sizeBytes > 0) {
        qCWarning(lcStorage).noquote() << "AttachmentRepository::copyToNote: no file for" << id;
        return std::nullopt;
    }
    Attachment copy = *source;
    copy.id = UuidGenerator::create();
    copy.noteId = noteId;
    // The size is taken from the bytes actually read, not from the source record.
    copy.sizeBytes = bytes.size();
    copy.createdAt = QDateTime::currentDateTimeUtc();
    copy.syncStatus = SyncStatus::Pending;
    // The file is written before its record. If the program ends between the two steps, only a
    // recordless file remains, which removeFilesWithoutRecord() clears.
    if (!saveFile(copy.id, bytes))
        return std::nullopt;
    if (!insert(copy)) {
        // If the row cannot be stored, the file just written is removed, so the failed copy leaves
        // nothing behind.
        QFile::remove(filePath(copy.id));
        return std::nullopt;
    }
    return copy;
}

bool AttachmentRepository::isSafeFileName(const QString &id)
{
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char16_t c = id.at(i).unicode();
        const bool alphanumeric =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        // A '-', '_' or '.' is allowed anywhere except first. For example, "a-1.png" passes, while
        // "-a", ".." and "a/b" fail. Non-ASCII letters fail, because only the ASCII ranges are
        // tested.
        if (!alphanumeric && (i == 0 || (c != u'-' && c != u'_' && c != u'.')))
            return false;
    }
    return true;
}

QString AttachmentRepository::filePath(const QString &id)
{
    if (!isSafeFileName(id))
        return QString();
    // Because the id has passed the check, it can hold no separator or leading dot, so the path
    // stays inside the attachments folder.
    return Platform::attachmentsDir() + QLatin1Char('/') + id;
}

bool AttachmentRepository::saveFile(const QString &id, const QByteArray &bytes, QString *errorText)
{
    // The lambda logs the failure, hands the reason to the caller when asked, and returns false,
    // so each failure path is a single `return fail(...)`. `errorText` is left untouched on
    // success.
    const auto fail = [errorText](const char *stage, const QString &reason) {
        qCWarning(lcStorage).noquote() << "AttachmentRepository::saveFile" << stage << reason;
        if (errorText)
            *errorText = reason;
        return false;
    };
    const QString path = filePath(id);
    if (path.isEmpty())
        return fail("open failed:", QStringLiteral("%1 is not a valid file name").arg(id));
    // Written beside the target and renamed over it only when complete: a crash or a full
    // disk never leaves a truncated file in place of a good one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail("open failed:",
                    QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason =
            QStringLiteral("%1 cannot be written whole: %2").arg(path, file.errorString());
        // The temporary file is dropped, so the target keeps its previous content.
        file.cancelWriting();
        return fail("short write:", reason);
    }
    QString reason;
    // The file is replaced only if FileCommit reports success. Its reason is wrapped with the
    // path.
    if (!FileCommit::commit(file, &reason))
        return fail("commit failed:", QStringLiteral("%1 cannot be written: %2").arg(path, reason));
    return true;
}

QByteArray AttachmentRepository::loadFile(const QString &id) const
{
    const QString path = filePath(id);
    // An unsafe id, a missing file and an empty file all give the same empty result. Callers tell
    // them apart with the record's sizeBytes.
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void AttachmentRepository::announce(const StoreChange &change)
{
    // changed() is never emitted here directly. It is emitted only from the callback given to
    // Database::announceChange(), with the StoreChange that Database passes to it.
    m_database->announceChange(this, change,
                               [this](const StoreChange &committed) { emit changed(committed); });
}
