// SPDX-License-Identifier: MIT
// The save rule for typed text: NoteRepository::saveBody(), and its write,
// NoteRepository::replaceBody().
#include "storage/noterepository.h"

#include "storage/database.h"
#include "storage/recordversion.h"
#include "storage/sqlsavepoint.h"
#include "storage/storagelog.h"
#include "storage/uuidgenerator.h"

#include <QDateTime>
#include <QSqlError>

NoteRepository::SaveOutcome NoteRepository::saveBody(const QString &id, const QString &body,
                                                     const QString &baseBody, Note *saved)
{
    if (id.isEmpty())
        return SaveOutcome::Missing;
    SqlSavepoint unit(m_database, QStringLiteral("note_save_body"));
    if (!unit.isActive()) {
        // A save that gave way to a slice of the sync waits for its turn; it did not fail.
        if (!m_database->yieldedToBackground())
            qCWarning(lcStorage).noquote()
                << "NoteRepository::saveBody failed:" << unit.lastError().text();
        return SaveOutcome::Failed;
    }
    std::optional<Note> note = getById(id);
    if (!note)
        return SaveOutcome::Missing;
    if (note->body == body)
        return SaveOutcome::Unchanged;

    const bool moved = !baseBody.isEmpty() && note->body != baseBody;
    {
        // The copy and the new body are announced once, after both are stored.
        if (moved) {
            Note copy;
            copy.id = UuidGenerator::create();
            copy.notebookId = note->notebookId;
            copy.body = note->body;
            copy.createdAt = note->createdAt;
            copy.updatedAt = note->updatedAt;
            copy.modifiedAt = note->modifiedAt;
            // A text of a note in the trash stays in the trash with it.
            copy.deletedAt = note->deletedAt;
            copy.syncStatus = SyncStatus::Pending;
            if (!insert(copy))
                return SaveOutcome::Failed;
        }
        if (!replaceBody(*note, body))
            return SaveOutcome::Failed;
    }
    if (!unit.release()) {
        qCWarning(lcStorage).noquote()
            << "NoteRepository::saveBody failed:" << unit.lastError().text();
        return SaveOutcome::Failed;
    }
    if (saved)
        *saved = *note;
    // Announced now, not on the next turn of the event loop, when the savepoint was the
    // outermost unit.
    m_database->runCommittedWorkNow();
    return moved ? SaveOutcome::Conflict : SaveOutcome::Saved;
}

bool NoteRepository::replaceBody(Note &note, const QString &body)
{
    if (!RecordVersion::canRaise(note.version)) {
        // At the end of its range (left by an older program): raising it would wrap. The
        // text stays where it was typed, not saved.
        qCWarning(lcStorage).noquote() << "NoteRepository::saveBody failed: the version of note"
                                       << note.id << "cannot be raised:" << note.version;
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    note.body = body;
    note.updatedAt = now;
    note.modifiedAt = now;
    note.version += 1;
    note.syncStatus = SyncStatus::Pending;
    return update(note);
}
