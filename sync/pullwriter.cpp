// SPDX-License-Identifier: MIT
#include "sync/pullwriter.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/uuidgenerator.h"
#include "sync/synclog.h"
#include "sync/syncrecords.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>

namespace {

bool sameTrashState(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value();
}

// Whether writing the pulled note would change nothing of the stored one.
bool holdsAlready(const Note &local, const Note &pulled)
{
    return local.syncStatus == SyncStatus::Synced && local.version == pulled.version &&
           local.opVersion == pulled.opVersion && local.body == pulled.body &&
           local.notebookId == pulled.notebookId && local.deletedAt == pulled.deletedAt &&
           local.updatedAt == pulled.updatedAt && local.modifiedAt == pulled.modifiedAt &&
           local.ownerId == pulled.ownerId && local.isShared == pulled.isShared &&
           local.permission == pulled.permission;
}

bool holdsAlready(const Notebook &local, const Notebook &pulled)
{
    return local.version == pulled.version && local.name == pulled.name &&
           local.isDefault == pulled.isDefault && local.isShared == pulled.isShared &&
           !local.isDeleted() && local.ownerId.isEmpty() && local.updatedAt == pulled.updatedAt;
}

// The local note as a note of its own, to be pushed like any new note. It keeps the local
// version, so that its own saves never meet the numbers of the versions saved before.
Note conflictCopyOf(const Note &local)
{
    Note copy;
    copy.id = UuidGenerator::create();
    copy.version = local.version;
    copy.notebookId = local.notebookId;
    copy.body = local.body;
    copy.createdAt = local.createdAt;
    copy.updatedAt = local.updatedAt;
    copy.modifiedAt = local.modifiedAt;
    copy.deletedAt = local.deletedAt;
    copy.syncStatus = SyncStatus::Pending;
    return copy;
}

const char CannotBegin[] = "the local store could not begin a transaction";
const char CannotCommit[] = "the local store could not commit the changes";

} // namespace

PullWriter::PullWriter(NoteRepository *notes, NotebookRepository *notebooks)
    : m_notes(notes), m_notebooks(notebooks)
{}

PullWriter::Outcome PullWriter::inOneTransaction(Database *database, const char *what,
                                                 const std::function<bool(Outcome &)> &write)
{
    Outcome outcome;
    if (!database || !database->transaction()) {
        outcome.ok = false;
        outcome.error = QLatin1String(CannotBegin);
        return outcome;
    }
    {
        const ChangeScope scope(database, ChangeOrigin::Sync);
        if (!write(outcome)) {
            database->rollback();
            outcome.ok = false;
            return outcome;
        }
    }
    if (!database->commit()) {
        qCWarning(lcSync).noquote()
            << what << "not stored, commit failed:" << database->db().lastError().text();
        database->rollback();
        return Outcome{false, QLatin1String(CannotCommit)};
    }
    return outcome;
}

PullWriter::Outcome PullWriter::writeNotes(const QJsonArray &records)
{
    if (records.isEmpty())
        return Outcome();
    return inOneTransaction(m_notes->database(), "note pull", [&](Outcome &outcome) {
        // The records by id (a later record of a note counts, unless it is older), in
        // the order they came.
        QList<Note> pulled;
        QHash<QString, qsizetype> positions;
        for (const QJsonValue &record : records) {
            std::optional<Note> note = SyncRecords::noteFromRecord(record);
            if (!note) {
                qCWarning(lcSync) << "note record skipped, it cannot be stored:" << record;
                ++outcome.skipped;
                continue;
            }
            const auto seen = positions.constFind(note->id);
            if (seen == positions.constEnd()) {
                positions.insert(note->id, pulled.size());
                pulled.append(std::move(*note));
            } else if (note->version >= pulled.at(*seen).version) {
                pulled[*seen] = std::move(*note);
            }
        }

        const QHash<QString, Note> stored = m_notes->getByIds(positions.keys());
        QList<Note> added;
        for (const Note &note : std::as_const(pulled)) {
            const auto local = stored.constFind(note.id);
            if (local == stored.constEnd()) {
                added.append(note);
            } else if (!applyNote(note, *local, outcome)) {
                outcome.error = QStringLiteral("the note %1 could not be stored").arg(note.id);
                return false;
            }
        }
        // New notes in one go: a first sync brings thousands.
        if (m_notes->insertAll(added).contains(false)) {
            outcome.error = QStringLiteral("the new notes could not be stored");
            return false;
        }
        outcome.written += int(added.size());
        return true;
    });
}

bool PullWriter::applyNote(const Note &pulled, const Note &local, Outcome &outcome)
{
    // The note as the service holds it, at a local version that never goes down (the saved
    // versions of the note are kept by it); the service's number is its synced version.
    Note replacement = pulled;
    replacement.version = std::max(local.version, pulled.version);
    const int confirmed = SyncRecords::confirmedVersion(local);

    if (local.syncStatus == SyncStatus::Synced) {
        // Nothing changed here: an older record is stale, a newer one replaces the note.
        if (pulled.version < confirmed || holdsAlready(local, replacement))
            return true;
        if (!m_notes->update(replacement))
            return false;
        ++outcome.written;
        return true;
    }

    // Changed here and not yet accepted by the service. Only a record newer than the
    // version those changes were made on holds anything this device has not seen. A note
    // the service never confirmed is pushed at version 1 until it is: the service's first
    // version of it is this device's own push, whose answer did not arrive.
    const bool ownFirstPush = confirmed == 0 && pulled.version == SyncRecords::pushVersion(local);
    const bool changedElsewhere = !ownFirstPush && pulled.version > confirmed;
    if (!ownFirstPush && !changedElsewhere)
        return true;

    if (ownFirstPush || local.body == pulled.body) {
        // The service holds this very text (this device's own push, whose answer was lost,
        // or the same edit made elsewhere), or an earlier text of this device's own.
        const bool sameState = local.body == pulled.body && local.notebookId == pulled.notebookId &&
                               sameTrashState(local.deletedAt, pulled.deletedAt);
        if (sameState) {
            if (!m_notes->update(replacement))
                return false;
            ++outcome.written;
            return true;
        }
        // A save, move, trash or restore made here since: the note stays as it is and is
        // pushed again on top of what the service holds.
        if (!m_notes->advanceSyncedVersion(local.id, local.opVersion, pulled.version) &&
            local.opVersion != pulled.version)
            return false;
        return true;
    }

    // Both sides changed the text: the local text becomes a note of its own, and the note
    // takes the service's text.
    Note copy = conflictCopyOf(local);
    if (!m_notes->insert(copy))
        return false;
    qCWarning(lcSync) << "note conflict, local changes kept as a new note:" << local.id << "->"
                      << copy.id;
    ++outcome.conflictCopies;
    ++outcome.written;

    if (!m_notes->update(replacement))
        return false;
    ++outcome.written;
    return true;
}

PullWriter::Outcome PullWriter::writeNotebooks(const QJsonArray &records)
{
    if (records.isEmpty())
        return Outcome();
    return inOneTransaction(m_notebooks->database(), "notebook list", [&](Outcome &outcome) {
        for (const QJsonValue &record : records) {
            const std::optional<Notebook> pulled = SyncRecords::notebookFromRecord(record);
            if (!pulled) {
                qCWarning(lcSync) << "notebook record skipped, it cannot be stored:" << record;
                ++outcome.skipped;
                continue;
            }
            if (!applyNotebook(*pulled, outcome)) {
                outcome.error =
                    QStringLiteral("the notebook %1 could not be stored").arg(pulled->id);
                return false;
            }
        }
        return true;
    });
}

bool PullWriter::applyNotebook(const Notebook &pulled, Outcome &outcome)
{
    const std::optional<Notebook> local = m_notebooks->getById(pulled.id);
    if (!local) {
        if (!m_notebooks->insert(pulled))
            return false;
        ++outcome.written;
        return true;
    }
    // A notebook renamed, created or deleted here waits for its own push.
    if (local->syncStatus != SyncStatus::Synced || pulled.version < local->version ||
        holdsAlready(*local, pulled))
        return true;
    if (!m_notebooks->update(pulled))
        return false;
    ++outcome.written;
    return true;
}
