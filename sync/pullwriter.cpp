// SPDX-License-Identifier: MIT
#include "sync/pullwriter.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/pushattempts.h"
#include "storage/uuidgenerator.h"
#include "storage/writeturns.h"
#include "sync/recordstream.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
#include <future>

namespace {

// How many records a slice stores: as many as fit in its time (WriteTurns::sliceMs()).
constexpr int FirstSliceRecords = 100;
constexpr int MinSliceRecords = 10;
constexpr int MaxSliceRecords = 2000;

// Whether two notebook ids name the same notebook: a UUID is the same in either case.
bool sameNotebook(const QString &a, const QString &b)
{
    return SyncPaths::matchKey(a) == SyncPaths::matchKey(b);
}

bool sameTrashState(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value();
}

// Whether the two hold the same text, notebook and trash state.
bool sameState(const Note &a, const Note &b)
{
    return a.body == b.body && a.notebookId == b.notebookId &&
           sameTrashState(a.deletedAt, b.deletedAt);
}

// Whether writing the pulled note would change nothing of the stored one.
bool holdsAlready(const Note &local, const Note &pulled)
{
    return local.syncStatus == SyncStatus::Synced && local.version == pulled.version &&
           local.opVersion == pulled.opVersion && local.body == pulled.body &&
           local.notebookId == pulled.notebookId && local.deletedAt == pulled.deletedAt &&
           local.updatedAt == pulled.updatedAt && local.modifiedAt == pulled.modifiedAt &&
           local.ownerId == pulled.ownerId && local.isShared == pulled.isShared &&
           local.permission == pulled.permission && local.syncedBodyHash == pulled.syncedBodyHash &&
           local.syncedNotebookId == pulled.syncedNotebookId &&
           local.syncedInTrash == pulled.syncedInTrash;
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

// Which of this device's pushes of the note that got no answer, all sent at `pushedAt`,
// the record shows the service took; none when it shows none. A record at that very
// version shows it only when it holds exactly what one of them sent. A record past it
// (the service took a push at that version and changed the note since, or refused every
// one of them and took other changes) shows it where it still holds part of what was sent:
// the text that was sent, so that it descends from the push; or a notebook or trash state
// the push changed. Where more than one is shown, the one whose state the record holds
// more of counts, the earliest sent among equals.
const PushAttempts::Attempt *attemptShownTaken(const Note &record, const Note &local,
                                               const QList<PushAttempts::Attempt> &attempts,
                                               qint64 pushedAt)
{
    if (record.version < pushedAt)
        return nullptr;
    const bool baseKnown = local.hasSyncedState();
    const PushAttempts::Attempt *shown = nullptr;
    int shownHeld = 0;
    for (const PushAttempts::Attempt &attempt : attempts) {
        if (attempt.version != pushedAt)
            continue;
        const bool textHeld = attempt.bodyHash == record.syncedBodyHash;
        const bool notebookHeld = sameNotebook(attempt.notebookId, record.notebookId);
        const bool trashHeld = attempt.inTrash == record.isDeleted();
        if (record.version == pushedAt) {
            if (textHeld && notebookHeld && trashHeld)
                return &attempt;
            continue;
        }
        const bool moved =
            baseKnown && notebookHeld && !sameNotebook(attempt.notebookId, local.syncedNotebookId);
        const bool trashed = baseKnown && trashHeld && attempt.inTrash != local.syncedInTrash;
        if (!textHeld && !moved && !trashed)
            continue;
        const int held = int(textHeld) + int(notebookHeld) + int(trashHeld);
        if (!shown || held > shownHeld) {
            shown = &attempt;
            shownHeld = held;
        }
    }
    return shown;
}

const char CannotBegin[] = "the local store could not begin a transaction";
const char CannotCommit[] = "the local store could not commit the changes";

} // namespace

PullWriter::PullWriter(NoteRepository *notes, NotebookRepository *notebooks)
    : m_notes(notes), m_notebooks(notebooks)
{}

bool PullWriter::inOneTransaction(Database *database, const char *what, Outcome &outcome,
                                  const std::function<bool()> &write)
{
    if (!database || !database->writeTransaction()) {
        outcome.ok = false;
        outcome.error = QLatin1String(CannotBegin);
        return false;
    }
    // Stored whole or not at all: the records' writes need no savepoints of their own.
    database->makeTransactionTheUnit();
    {
        const ChangeScope scope(database, ChangeOrigin::Sync);
        if (!write()) {
            database->rollback();
            outcome.ok = false;
            return false;
        }
    }
    if (!database->commit()) {
        qCWarning(lcSync).noquote()
            << what << "not stored, commit failed:" << database->db().lastError().text();
        database->rollback();
        outcome.ok = false;
        outcome.error = QLatin1String(CannotCommit);
        return false;
    }
    return true;
}

PullWriter::Parsed PullWriter::parseNotes(RecordStream &records, int count)
{
    Parsed parsed;
    while (parsed.notes.size() < count && !records.atEnd()) {
        QJsonValue record = records.next();
        std::optional<Note> note = SyncRecords::noteFromRecord(record);
        if (note)
            parsed.notes.append(std::move(*note));
        else
            parsed.refused.append(std::move(record));
    }
    parsed.atEnd = records.atEnd();
    return parsed;
}

void PullWriter::take(Parsed parsed, QList<Note> &taken, Outcome &outcome)
{
    for (const QJsonValue &record : std::as_const(parsed.refused)) {
        qCWarning(lcSync) << "note record refused, it cannot be stored:" << record;
        ++outcome.refused;
    }
    taken.reserve(taken.size() + parsed.notes.size());
    for (Note &note : parsed.notes) {
        // Under the id its notebook has here, also as the notebook the service holds it in:
        // one spelled otherwise would make the note look moved here.
        const QString notebookId = storedNotebookId(note.notebookId);
        if (SyncPaths::matchKey(note.syncedNotebookId) == SyncPaths::matchKey(notebookId))
            note.syncedNotebookId = notebookId;
        note.notebookId = notebookId;
        taken.append(std::move(note));
    }
}

PullWriter::Outcome PullWriter::writeNotes(RecordStream &records)
{
    Outcome outcome;
    int sliceRecords = FirstSliceRecords;
    // Records taken off the stream and not stored yet: what a slice that ended early left.
    QList<Note> taken;
    // The records of the next slice, read and checked on a thread of their own while this
    // one is stored; the stream is touched by nobody else meanwhile.
    std::future<Parsed> ahead;
    bool streamDone = records.atEnd();
    const auto readAhead = [&](int count) {
        if (!streamDone && !ahead.valid())
            ahead = std::async(std::launch::async,
                               [&records, count] { return parseNotes(records, count); });
    };
    const auto takeAhead = [&] {
        if (!ahead.valid())
            return;
        Parsed parsed = ahead.get();
        streamDone = parsed.atEnd;
        take(std::move(parsed), taken, outcome);
    };
    while (!taken.isEmpty() || !streamDone || ahead.valid()) {
        QElapsedTimer timer;
        timer.start();
        while (taken.size() < sliceRecords && (!streamDone || ahead.valid())) {
            readAhead(sliceRecords - int(taken.size()));
            takeAhead();
        }
        readAhead(sliceRecords);
        // A slice holds the lock the window's writes wait for: it ends early, between two runs
        // of records, once its time is up or the window waits (WriteTurns, rule 4).
        const qint64 target = WriteTurns::sliceMs();
        keepLatestOfEachNote(taken);
        qsizetype stored = 0;
        bool endedEarly = false;
        if (!taken.isEmpty() && !inOneTransaction(m_notes->database(), "note pull", outcome, [&] {
                QElapsedTimer held;
                held.start();
                // What the slice's records meet here, looked up once for all of them.
                const Stored found = lookUp(taken);
                QStringList settled;
                while (stored < taken.size()) {
                    const QList<Note> run = taken.mid(stored, WriteTurns::RunRecords);
                    if (!writeRun(run, found, &settled, outcome))
                        return false;
                    stored += run.size();
                    if (stored < taken.size() &&
                        (held.elapsed() >= target || WriteTurns::windowWaiting())) {
                        endedEarly = true;
                        break;
                    }
                }
                // The pushes whose outcome was not known: the notes now rest on a version
                // past them.
                if (!settled.isEmpty() && !PushAttempts(m_notes->database()).forgetNotes(settled)) {
                    outcome.error =
                        QStringLiteral("the local store could not update the sent changes");
                    return false;
                }
                return true;
            }))
            return outcome;
        taken.remove(0, stored);
        // The next slice as large as fits in its time; one that ended early keeps its size.
        if (!endedEarly) {
            const qint64 elapsed = std::max<qint64>(timer.elapsed(), 1);
            sliceRecords = int(std::clamp<qint64>(sliceRecords * target / elapsed, MinSliceRecords,
                                                  MaxSliceRecords));
        }
        if ((!taken.isEmpty() || !streamDone || ahead.valid()) && m_between && !m_between()) {
            outcome.stopped = true;
            return outcome;
        }
    }
    return outcome;
}

void PullWriter::keepLatestOfEachNote(QList<Note> &notes)
{
    QList<Note> latest;
    latest.reserve(notes.size());
    QHash<QString, qsizetype> positions;
    for (Note &note : notes) {
        const QString key = SyncPaths::matchKey(note.id);
        const auto seen = positions.constFind(key);
        if (seen == positions.constEnd()) {
            positions.insert(key, latest.size());
            latest.append(std::move(note));
        } else if (note.version >= latest.at(*seen).version) {
            latest[*seen] = std::move(note);
        }
    }
    notes = std::move(latest);
}

PullWriter::Stored PullWriter::lookUp(const QList<Note> &records) const
{
    QStringList lookup;
    for (const Note &note : records)
        lookup << SyncPaths::storedForms(note.id);
    Stored found;
    QStringList pending;
    const QHash<QString, Note> notes = m_notes->getByIds(lookup);
    for (const Note &note : notes) {
        found.notes.insert(SyncPaths::matchKey(note.id), note);
        if (note.syncStatus == SyncStatus::Pending)
            pending.append(note.id);
    }
    found.attempts = PushAttempts(m_notes->database()).ofNotes(pending);
    return found;
}

bool PullWriter::writeRun(const QList<Note> &run, const Stored &found, QStringList *settled,
                          Outcome &outcome)
{
    QList<Note> added;
    for (const Note &note : run) {
        const auto local = found.notes.constFind(SyncPaths::matchKey(note.id));
        if (local == found.notes.constEnd()) {
            added.append(note);
            continue;
        }
        bool taken = false;
        const auto attempts = found.attempts.constFind(local->id);
        if (!applyNote(note, *local,
                       attempts == found.attempts.constEnd() ? QList<PushAttempts::Attempt>()
                                                             : *attempts,
                       &taken, outcome)) {
            outcome.error = QStringLiteral("the note %1 could not be stored").arg(note.id);
            return false;
        }
        if (taken && attempts != found.attempts.constEnd())
            settled->append(local->id);
    }
    // New notes in one go: a first sync brings thousands.
    if (m_notes->insertAll(added).contains(false)) {
        outcome.error = QStringLiteral("the new notes could not be stored");
        return false;
    }
    outcome.written += int(added.size());
    return true;
}

bool PullWriter::applyNote(const Note &record, const Note &local,
                           const QList<PushAttempts::Attempt> &attempts, bool *settled,
                           Outcome &outcome)
{
    // The note as the service holds it, under the id it is stored with here, at a local
    // version that never goes down (the saved versions of the note are kept by it); the
    // service's number is its synced version.
    Note pulled = record;
    pulled.id = local.id;
    Note replacement = pulled;
    replacement.version = std::max(local.version, pulled.version);
    const qint64 confirmed = SyncRecords::confirmedVersion(local);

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
    if (!ownFirstPush && pulled.version <= confirmed)
        return true;
    // The note rests on this record from here on.
    *settled = true;

    // What the service held that the local changes were made on: what it last confirmed.
    // Where that is not known, all of it counts as changed on both sides: no text of this
    // device's is ever taken for the service's.
    const bool known = local.hasSyncedState();
    QString baseBodyHash = local.syncedBodyHash;
    QString baseNotebookId = local.syncedNotebookId;
    bool baseInTrash = local.syncedInTrash;
    bool textKnown = known;
    bool fieldsKnown = known;
    // A push of this device whose answer never came moves that base on to what it sent,
    // but only where the record shows that the service took it: the service refuses a push
    // it has passed, so a newer record alone shows nothing. The text moves on only where
    // the record holds the text that was sent: a text is never taken on a guess.
    if (const PushAttempts::Attempt *taken =
            attemptShownTaken(pulled, local, attempts, SyncRecords::pushVersion(local))) {
        baseNotebookId = taken->notebookId;
        baseInTrash = taken->inTrash;
        fieldsKnown = true;
        if (taken->bodyHash == pulled.syncedBodyHash) {
            baseBodyHash = taken->bodyHash;
            textKnown = true;
        }
    }

    // What changed here, and what on the service, since that base.
    const bool textChanged = !textKnown || Note::bodyHash(local.body) != baseBodyHash;
    const bool notebookChanged = !fieldsKnown || !sameNotebook(local.notebookId, baseNotebookId);
    const bool trashChanged = !fieldsKnown || local.isDeleted() != baseInTrash;
    const bool textChangedThere = !textKnown || pulled.syncedBodyHash != baseBodyHash;

    if (!ownFirstPush && textChanged && textChangedThere && local.body != pulled.body) {
        // Both sides changed the text: the local note becomes a note of its own, and the
        // note takes the service's.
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

    // One side changed the text, or neither, or both the same way: each field changed here
    // stays as it is here, every other one takes the service's value.
    Note merged = replacement;
    if (textChanged) {
        merged.body = local.body;
        merged.updatedAt = local.updatedAt;
    }
    if (notebookChanged)
        merged.notebookId = local.notebookId;
    if (trashChanged)
        merged.deletedAt = local.deletedAt;
    if (sameState(merged, pulled)) {
        if (!m_notes->update(replacement))
            return false;
        ++outcome.written;
        return true;
    }
    // Still to be pushed, now on top of what the service holds.
    merged.modifiedAt = std::max(local.modifiedAt, pulled.modifiedAt);
    merged.syncStatus = SyncStatus::Pending;
    if (!m_notes->update(merged))
        return false;
    ++outcome.written;
    ++outcome.rebased;
    return true;
}

PullWriter::Outcome PullWriter::writeNotebooks(RecordStream &records)
{
    Outcome outcome;
    while (!records.atEnd()) {
        QList<Notebook> slice;
        while (slice.size() < MaxSliceRecords && !records.atEnd()) {
            const QJsonValue record = records.next();
            const std::optional<Notebook> notebook = SyncRecords::notebookFromRecord(record);
            if (!notebook) {
                qCWarning(lcSync) << "notebook record refused, it cannot be stored:" << record;
                ++outcome.refused;
                continue;
            }
            slice.append(*notebook);
        }
        if (slice.isEmpty())
            break;
        const bool stored =
            inOneTransaction(m_notebooks->database(), "notebook list", outcome, [&] {
                for (const Notebook &notebook : std::as_const(slice)) {
                    if (!applyNotebook(notebook, outcome)) {
                        outcome.error =
                            QStringLiteral("the notebook %1 could not be stored").arg(notebook.id);
                        return false;
                    }
                }
                return true;
            });
        if (!stored)
            return outcome;
        if (!records.atEnd() && m_between && !m_between()) {
            outcome.stopped = true;
            return outcome;
        }
    }
    return outcome;
}

bool PullWriter::applyNotebook(const Notebook &record, Outcome &outcome)
{
    Notebook pulled = record;
    pulled.id = storedNotebookId(record.id);
    const std::optional<Notebook> local = m_notebooks->getById(pulled.id);
    if (!local) {
        if (!m_notebooks->insert(pulled))
            return false;
        m_notebookIds.insert(record.id, pulled.id);
        ++outcome.written;
        return true;
    }
    // A notebook renamed, created or deleted here waits for its own push.
    if (local->syncStatus != SyncStatus::Synced || holdsAlready(*local, pulled))
        return true;
    // The list holds no notebook the service deleted: one this device deleted, and the
    // service confirmed so, that is listed again was made again since, elsewhere, whatever
    // its version. Its local version is the one it had here when it was deleted.
    if (pulled.version < local->version && !local->isDeleted())
        return true;
    if (!m_notebooks->update(pulled))
        return false;
    ++outcome.written;
    return true;
}

QString PullWriter::storedNotebookId(const QString &id)
{
    if (id.isEmpty())
        return id;
    const auto known = m_notebookIds.constFind(id);
    if (known != m_notebookIds.constEnd())
        return *known;
    QString stored = id;
    for (const QString &form : SyncPaths::storedForms(id)) {
        if (m_notebooks->getById(form)) {
            stored = form;
            break;
        }
    }
    m_notebookIds.insert(id, stored);
    return stored;
}
