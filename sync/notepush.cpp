// SPDX-License-Identifier: MIT
#include "sync/notepush.h"

#include "storage/database.h"
#include "storage/pushattempts.h"
#include "sync/synclog.h"
#include "sync/syncrecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

// Notes read at a time while the body is written, and written at a time in a transaction:
// the window's own writes wait for each.
constexpr qsizetype NotesPerSlice = 500;

// Runs `write` for each slice of `count` items in a transaction of its own, `between` run
// between two of them; false when a transaction failed (that slice is undone) or `between`
// stopped it.
bool inSlices(Database *database, qsizetype count, const std::function<bool()> &between,
              const std::function<bool(qsizetype start, qsizetype end)> &write)
{
    for (qsizetype start = 0; start < count; start += NotesPerSlice) {
        if (start > 0 && between && !between())
            return false;
        const qsizetype end = std::min(count, start + NotesPerSlice);
        if (!database->writeTransaction())
            return false;
        if (!write(start, end)) {
            database->rollback();
            return false;
        }
        if (!database->commit()) {
            database->rollback();
            return false;
        }
    }
    return true;
}

/// One note's part of the push: its change object, as compact JSON, and what was sent.
struct Change
{
    QByteArray json;
    NoteRepository::SentNote sent;
    qint64 version = 0;

    static Change of(const Note &note)
    {
        Change change;
        change.version = SyncRecords::pushVersion(note);
        change.json = QJsonDocument(SyncRecords::noteChange(note, change.version))
                          .toJson(QJsonDocument::Compact);
        change.sent = NoteRepository::SentNote::of(note);
        return change;
    }
};

} // namespace

NotePush::Request NotePush::build(NoteRepository *notes)
{
    Request request;
    bool read = false;
    const QStringList ids = notes->pendingIds(&read);
    if (!read) {
        request.error = QStringLiteral("the notes to send could not be read");
        return request;
    }
    if (ids.isEmpty())
        return request;

    request.body = QByteArrayLiteral("{\"changes\":[");
    bool first = true;
    for (qsizetype start = 0; start < ids.size(); start += NotesPerSlice) {
        const QStringList slice = ids.mid(start, NotesPerSlice);
        const QHash<QString, Note> found = notes->getByIds(slice);
        QList<Note> pending;
        for (const QString &id : slice) {
            const auto note = found.constFind(id);
            // Gone since it was listed, or saved as synced meanwhile: nothing to send.
            if (note != found.constEnd() && note->syncStatus == SyncStatus::Pending)
                pending.append(*note);
        }
        // Each note's change and hash on its own, on as many threads as there are cores.
        const QList<Change> changes = QtConcurrent::blockingMapped(pending, &Change::of);
        for (const Change &change : changes) {
            if (!first)
                request.body.append(',');
            first = false;
            request.body.append(change.json);
            request.sent.append(change.sent);
            request.versions.append(change.version);
        }
    }
    request.body.append("]}");
    if (request.sent.isEmpty())
        request.body.clear();
    return request;
}

bool NotePush::recordAttempts(NoteRepository *notes, Request &request,
                              const std::function<bool()> &between)
{
    PushAttempts attempts(notes->database());
    request.attemptRows.clear();
    request.attemptsAdded.clear();
    const bool recorded = inSlices(
        notes->database(), request.sent.size(), between, [&](qsizetype start, qsizetype end) {
            QList<qint64> rows;
            QList<bool> added;
            if (!attempts.record(request.sent.mid(start, end - start),
                                 request.versions.mid(start, end - start), &rows, &added))
                return false;
            request.attemptRows += rows;
            request.attemptsAdded += added;
            return true;
        });
    if (!recorded) {
        // Those recorded stand for pushes that did not go out.
        forgetAddedAttempts(notes, request.attemptRows, request.attemptsAdded);
        request.attemptRows.clear();
        request.attemptsAdded.clear();
    }
    return recorded;
}

void NotePush::forgetAddedAttempts(NoteRepository *notes, const QList<qint64> &attemptRows,
                                   const QList<bool> &attemptsAdded)
{
    QList<qint64> rows;
    for (qsizetype i = 0; i < attemptRows.size() && i < attemptsAdded.size(); ++i) {
        if (attemptsAdded.at(i))
            rows.append(attemptRows.at(i));
    }
    if (rows.isEmpty())
        return;
    PushAttempts attempts(notes->database());
    inSlices(notes->database(), rows.size(), {}, [&](qsizetype start, qsizetype end) {
        return attempts.forgetRows(rows.mid(start, end - start));
    });
}

NotePush::Outcome NotePush::apply(NoteRepository *notes, const QByteArray &reply,
                                  const Request &request, const std::function<bool()> &between)
{
    const QList<NoteRepository::SentNote> &sent = request.sent;
    const QList<qint64> &versions = request.versions;
    Outcome outcome;
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < sent.size(); ++i)
        positions.insert(sent.at(i).id, i);

    // What the service accepted, at which version.
    QList<NoteRepository::SentNote> accepted;
    QList<qint64> acceptedVersions;
    // The attempts of this push that the service answered as not taken.
    QList<qint64> refusedAttempts;
    const QJsonArray results =
        QJsonDocument::fromJson(reply).object().value(QLatin1String("results")).toArray();
    QSet<QString> answered;
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        const QString id = result.value(QLatin1String("entity_id")).toString();
        const auto position = positions.constFind(id);
        if (position == positions.constEnd()) {
            qCWarning(lcSync) << "push result ignored, the note was not sent:" << id;
            continue;
        }
        const QString status = result.value(QLatin1String("status")).toString();
        if (status == QLatin1String("ok")) {
            if (answered.contains(id))
                continue;
            answered.insert(id);
            // The version the service answers is the one it holds the note at, whether it
            // took the pushed number or gave one of its own; a version the reply leaves out
            // (or garbles) is the one that was sent.
            std::optional<qint64> version =
                SyncRecords::versionFromJson(result.value(QLatin1String("version")));
            if (!version || *version <= 0)
                version = versions.at(*position);
            accepted.append(sent.at(*position));
            acceptedVersions.append(*version);
        } else if (status == QLatin1String("conflict")) {
            outcome.conflicts.append(sent.at(*position));
            // An earlier attempt with the same state may still have been taken: only one
            // this push made is known to have taken nothing.
            if (*position < request.attemptRows.size() && request.attemptsAdded.value(*position))
                refusedAttempts.append(request.attemptRows.at(*position));
            qCWarning(lcSync) << "note conflict" << id
                              << result.value(QLatin1String("message")).toString();
        }
    }
    if (!refusedAttempts.isEmpty())
        forgetAddedAttempts(notes, refusedAttempts, QList<bool>(refusedAttempts.size(), true));
    if (accepted.isEmpty())
        return outcome;

    // The marks in slices of notes, each one transaction: thousands of notes, a few writes
    // to disk, none holding the store long.
    PushAttempts attempts(notes->database());
    const bool stored =
        inSlices(notes->database(), accepted.size(), between, [&](qsizetype start, qsizetype end) {
            const QList<NoteRepository::SentNote> slice = accepted.mid(start, end - start);
            const QList<qint64> sliceVersions = acceptedVersions.mid(start, end - start);
            const QStringList marked = notes->markAllSyncedIfUnchanged(slice, sliceVersions);
            const QSet<QString> markedIds(marked.cbegin(), marked.cend());
            QStringList ids;
            for (qsizetype i = 0; i < slice.size(); ++i) {
                const NoteRepository::SentNote &note = slice.at(i);
                ids.append(note.id);
                if (markedIds.contains(note.id))
                    continue;
                // Saved, moved or trashed again while the push was out: the service holds
                // what was sent, the note stays pending and its next push builds on that
                // version.
                notes->advanceSyncedVersion(note.id, note.syncedVersion, sliceVersions.at(i), note);
            }
            // What the service holds of these is known now.
            if (!attempts.forgetNotes(ids))
                return false;
            outcome.marked += int(marked.size());
            return true;
        });
    if (!stored) {
        // The marks not stored are lost, not the notes: they stay pending and are pushed
        // again.
        qCWarning(lcSync) << "push results not stored, commit failed";
        outcome.ok = false;
        outcome.error = QStringLiteral("the local store could not store what the service took");
    }
    return outcome;
}
