// SPDX-License-Identifier: MIT
#include "sync/notepush.h"

#include "storage/database.h"
#include "sync/synclog.h"
#include "sync/syncrecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Notes read at a time while the body is written.
constexpr qsizetype NotesPerSlice = 500;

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
        for (const QString &id : slice) {
            const auto note = found.constFind(id);
            // Gone since it was listed, or saved as synced meanwhile: nothing to send.
            if (note == found.constEnd() || note->syncStatus != SyncStatus::Pending)
                continue;
            const qint64 version = SyncRecords::pushVersion(*note);
            if (!first)
                request.body.append(',');
            first = false;
            request.body.append(QJsonDocument(SyncRecords::noteChange(*note, version))
                                    .toJson(QJsonDocument::Compact));
            request.sent.append(NoteRepository::SentNote::of(*note));
            request.versions.append(version);
        }
    }
    request.body.append("]}");
    if (request.sent.isEmpty())
        request.body.clear();
    return request;
}

NotePush::Outcome NotePush::apply(NoteRepository *notes, const QByteArray &reply,
                                  const QList<NoteRepository::SentNote> &sent,
                                  const QList<qint64> &versions)
{
    Outcome outcome;
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < sent.size(); ++i)
        positions.insert(sent.at(i).id, i);

    // What the service accepted, at which version.
    QList<NoteRepository::SentNote> accepted;
    QList<qint64> acceptedVersions;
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
            ++outcome.conflicts;
            qCWarning(lcSync) << "note conflict" << id
                              << result.value(QLatin1String("message")).toString();
        }
    }
    if (accepted.isEmpty())
        return outcome;

    // One transaction for all the marks: thousands of notes, one write to disk.
    Database *database = notes->database();
    if (!database->writeTransaction()) {
        outcome.ok = false;
        outcome.error = QStringLiteral("the local store could not begin a transaction");
        return outcome;
    }
    const QStringList marked = notes->markAllSyncedIfUnchanged(accepted, acceptedVersions);
    const QSet<QString> markedIds(marked.cbegin(), marked.cend());
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        const NoteRepository::SentNote &note = accepted.at(i);
        if (markedIds.contains(note.id))
            continue;
        // Saved, moved or trashed again while the push was out: the service holds what was
        // sent, the note stays pending and its next push builds on that version.
        notes->advanceSyncedVersion(note.id, note.syncedVersion, acceptedVersions.at(i), note);
    }
    if (!database->commit()) {
        // The marks are lost, not the notes: they stay pending and are pushed again.
        qCWarning(lcSync) << "push results not stored, commit failed";
        database->rollback();
        outcome.ok = false;
        outcome.error = QStringLiteral("the local store could not commit the changes");
        return outcome;
    }
    outcome.marked = int(marked.size());
    return outcome;
}
