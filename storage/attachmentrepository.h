// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/storechange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Database;

/**
 * The records of attached files (table `attachments`) and their bytes in the
 * attachments folder, one file per attachment named by its id. A record and its file are
 * written by two calls: insert() for the row, saveFile() for the bytes.
 */
class AttachmentRepository : public QObject
{
    Q_OBJECT

public:
    explicit AttachmentRepository(Database *database, QObject *parent = nullptr);

    std::optional<Attachment> getById(const QString &id) const;
    /// The note's attachments, oldest first.
    QList<Attachment> getByNoteId(const QString &noteId) const;
    QList<Attachment> getAll() const;
    QList<Attachment> getPending() const;

    bool markSynced(const QString &id);
    /**
     * Records that the sync service refused the attachment for good (too large, a type it
     * does not take): its status becomes SyncStatus::Conflict, so it is neither uploaded
     * again nor counted as synced. No signal.
     */
    bool markRefused(const QString &id);
    bool insert(const Attachment &attachment);
    /// Deletes the record, then its file; a missing file is no error.
    bool deleteById(const QString &id);
    /// deleteById() for each of the note's attachments; true when all succeeded.
    bool deleteByNoteId(const QString &noteId);
    /**
     * Removes the files of the attachments folder that no record names: left behind when
     * the program ended between writing a file and its record, or when a transaction that
     * held the records was undone. A file may be written before its record, so this runs
     * only while nothing writes attachments (at start-up), and does nothing inside a
     * transaction. Returns how many files it removed.
     */
    int removeFilesWithoutRecord();

    /**
     * The attachments folder followed by "/" and the id. Empty for an id that is not a
     * safe file name: 1 to 128 ASCII letters, digits, '-', '_' and '.', beginning with a
     * letter or digit. Ids come from this program and from the sync service; nothing else
     * may choose where a file is written.
     */
    static QString filePath(const QString &id);
    /// Whether `id` may name a file in the attachments folder, by the rule filePath() applies.
    static bool isSafeFileName(const QString &id);

    /**
     * A new attachment of the note with its own id and its own copy of the
     * file of attachment `id` (same name and type, pending sync), so that the
     * note does not share a record or file with the note it was copied from.
     * Nothing when there is no such record, its file cannot be read, or the
     * copy cannot be stored (a stored file is removed again).
     */
    std::optional<Attachment> copyToNote(const QString &id, const QString &noteId);

    /**
     * Writes the bytes atomically: a failed write leaves the previous file untouched, and
     * says in `errorText` (when given) which file failed and what the system said.
     */
    bool saveFile(const QString &id, const QByteArray &bytes, QString *errorText = nullptr);
    /// The file's content; empty when it cannot be read.
    QByteArray loadFile(const QString &id) const;

    /// Announces `change` as this repository's own; see NoteRepository::announce().
    void announce(const StoreChange &change);

signals:
    /// What a write changed, once it has taken effect, as NoteRepository::changed().
    void changed(const StoreChange &change);

private:
    QList<Attachment> list(const QString &where, const QVariantList &values) const;

    Database *m_database;
};
