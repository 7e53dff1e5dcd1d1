// SPDX-License-Identifier: MIT
// The download half of a sync: notes and notebooks changed on the service since the last
// cursor, then the attachment list and the files this device lacks. The replies are read
// and stored on the worker.
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/pullwriter.h"
#include "sync/recordstream.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"
#include "sync/syncworker.h"

#include <ZentAccount/apiclient.h>

#include <QFile>
#include <QPointer>
#include <QUrlQuery>

namespace {

const char PullPath[] = "/sync/pull";

// Download answers that say the file is gone for good: waiting for it would hold the
// attachment cursor back forever.
bool isGone(int status)
{
    return status == 404 || status == 410;
}

QUrlQuery sinceQuery(const QString &cursor)
{
    QUrlQuery query;
    if (!cursor.isEmpty())
        query.addQueryItem(QStringLiteral("since"), cursor);
    return query;
}

// "2 notes" and the like, for the errors.
QString counted(int count, const char *one, const char *many)
{
    return count == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                      : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(many));
}

/// The time of a reply ("timestamp").
struct ReplyTime
{
    std::optional<qint64> millis; ///< when it has one that can be a time
    QString beyond;               ///< the number as it came, when it lies past any time
};

ReplyTime replyTime(const RecordStream &records)
{
    ReplyTime time;
    const QJsonValue timestamp = records.member(QLatin1String("timestamp"));
    if (timestamp.isUndefined())
        return time;
    time.millis = SyncRecords::timeMillisFromJson(timestamp);
    if (!time.millis && SyncRecords::isBeyondAnyTime(timestamp))
        time.beyond = timestamp.isString() ? timestamp.toString().trimmed()
                                           : QString::number(timestamp.toDouble(), 'f', 0);
    return time;
}

// Why a reply's time that lies past any time is not taken as a cursor: every later change
// would seem older than it, as with one far ahead of this device's clock.
QString beyondAnyTime(const QString &number)
{
    return QStringLiteral("the service's time (%1 ms) lies past the year 9999").arg(number);
}

/// A pull's records as stored by the worker.
struct Pulled
{
    QString readError; ///< the reply could not be read; nothing of it was stored
    PullWriter::Outcome outcome;
    ReplyTime timestamp;
    /// Notes refused as conflicts whose newer version the pull did not bring either.
    int unresolvedConflicts = 0;
};

// How many of the notes the push had refused as conflicts are still pending on the very
// version they were refused on: the service holds a newer one that this device never got.
int countUnresolved(NoteRepository *notes, const QList<NoteRepository::SentNote> &conflicts)
{
    if (conflicts.isEmpty())
        return 0;
    QStringList ids;
    for (const NoteRepository::SentNote &sent : conflicts)
        ids.append(sent.id);
    const QHash<QString, Note> found = notes->getByIds(ids);
    int unresolved = 0;
    for (const NoteRepository::SentNote &sent : conflicts) {
        const auto note = found.constFind(sent.id);
        if (note != found.constEnd() && note->syncStatus == SyncStatus::Pending &&
            note->opVersion == sent.syncedVersion)
            ++unresolved;
    }
    return unresolved;
}

Pulled storePulled(SyncWorker::Job &job, const QByteArray &body, const char *listKey,
                   bool notebooks, const QList<NoteRepository::SentNote> &conflicts = {})
{
    Pulled pulled;
    if (!job.store()) {
        pulled.readError = job.error();
        return pulled;
    }
    RecordStream records(body, QLatin1String(listKey));
    if (!records.error().isEmpty()) {
        pulled.readError = records.error();
        return pulled;
    }
    pulled.timestamp = replyTime(records);
    PullWriter writer(job.store()->notes(), job.store()->notebooks());
    writer.setBetweenSlices([&job] { return job.keepGoing(); });
    pulled.outcome = notebooks ? writer.writeNotebooks(records) : writer.writeNotes(records);
    if (pulled.outcome.ok && !pulled.outcome.stopped)
        pulled.unresolvedConflicts = countUnresolved(job.store()->notes(), conflicts);
    return pulled;
}

/// The attachment list as the worker read it against the store.
struct Listed
{
    QString readError;
    QList<Attachment> missing; ///< to download, under the ids and note ids stored here
    int refused = 0;
    bool waiting = false; ///< some wait for their note, which is not here yet
    ReplyTime timestamp;
};

Listed readAttachmentList(SyncWorker::Job &job, const QByteArray &body)
{
    Listed listed;
    if (!job.store()) {
        listed.readError = job.error();
        return listed;
    }
    RecordStream records(body, QLatin1String("attachments"));
    if (!records.error().isEmpty()) {
        listed.readError = records.error();
        return listed;
    }
    listed.timestamp = replyTime(records);
    AttachmentRepository *attachments = job.store()->attachments();
    NoteRepository *notes = job.store()->notes();
    QList<Attachment> candidates;
    QStringList noteForms;
    while (!records.atEnd()) {
        const QJsonValue record = records.next();
        std::optional<Attachment> attachment = SyncRecords::attachmentFromRecord(record);
        if (!attachment) {
            qCWarning(lcSync) << "attachment record refused, it cannot be stored:" << record;
            ++listed.refused;
            continue;
        }
        // Under the id it has here, when it has a record already.
        for (const QString &form : SyncPaths::storedForms(attachment->id)) {
            if (attachments->getById(form)) {
                attachment->id = form;
                break;
            }
        }
        if (attachments->getById(attachment->id) &&
            QFile::exists(AttachmentRepository::filePath(attachment->id)))
            continue;
        candidates.append(*attachment);
        noteForms << SyncPaths::storedForms(attachment->noteId);
    }
    // An attachment can be recorded only with its note: one whose note is not stored here
    // (yet) waits for a later sync, and so does the cursor.
    noteForms.removeDuplicates();
    QHash<QString, QString> storedNoteIds; // by SyncPaths::matchKey()
    const QHash<QString, Note> found = notes->getByIds(noteForms);
    for (const Note &note : found)
        storedNoteIds.insert(SyncPaths::matchKey(note.id), note.id);
    for (Attachment &attachment : candidates) {
        const auto noteId = storedNoteIds.constFind(SyncPaths::matchKey(attachment.noteId));
        if (noteId == storedNoteIds.constEnd()) {
            qCWarning(lcSync) << "attachment left for later, its note is not here:" << attachment.id
                              << attachment.noteId;
            listed.waiting = true;
            continue;
        }
        attachment.noteId = *noteId;
        listed.missing.append(attachment);
    }
    return listed;
}

/// What became of a downloaded file.
enum class Saved { NotSaved, Recorded, Unrecorded };

Saved saveAttachment(SyncWorker::Job &job, const Attachment &attachment, const QByteArray &bytes)
{
    if (!job.store())
        return Saved::NotSaved;
    AttachmentRepository *attachments = job.store()->attachments();
    if (!attachments->saveFile(attachment.id, bytes))
        return Saved::NotSaved;
    if (attachments->getById(attachment.id) || attachments->insert(attachment))
        return Saved::Recorded;
    // No record for the file (its note went meanwhile): no file either.
    QFile::remove(AttachmentRepository::filePath(attachment.id));
    return Saved::Unrecorded;
}

} // namespace

// --- phases 4 and 5: pull -----------------------------------------------------------------

void SyncEngine::pullNotes()
{
    emit syncProgress(tr("Downloading notes"), 0, 0);
    m_api->sendRaw(
        QStringLiteral("GET"), QLatin1String(PullPath), QByteArray(),
        guarded([this](const RawReply &reply) {
            if (!reply.ok) {
                if (!endsSync(reply))
                    failSync(Error, QStringLiteral("Pull failed (HTTP %1)").arg(reply.status));
                return;
            }
            m_worker->run<Pulled>(
                [body = reply.body, conflicts = m_pushConflicts](SyncWorker::Job &job) {
                    return storePulled(job, body, "changes", false, conflicts);
                },
                [this](Pulled pulled) {
                    const PullWriter::Outcome &outcome = pulled.outcome;
                    if (outcome.written > 0)
                        m_changedInRun = true;
                    // A conflict copy, or a note rebased on the service's, is this device's
                    // own change still to be sent.
                    if (outcome.conflictCopies > 0 || outcome.rebased > 0)
                        scheduleMutationSync();
                    if (!pulled.readError.isEmpty()) {
                        failSync(Error, QStringLiteral("Pull failed: %1").arg(pulled.readError));
                        return;
                    }
                    if (!outcome.ok || outcome.stopped) {
                        // What was stored stays; the cursor stays where it was.
                        failSync(Error, QStringLiteral("Pull failed: %1").arg(outcome.error));
                        return;
                    }
                    // A change the service refused, with nothing newer to take instead,
                    // is still to be sent: the sync did not reach its end.
                    if (pulled.unresolvedConflicts > 0)
                        m_runError =
                            QStringLiteral("Note push failed: the sync service refused %1 as "
                                           "conflicts and sent no newer version")
                                .arg(counted(pulled.unresolvedConflicts, "note", "notes"));
                    // The cursor moves only past what was stored whole.
                    if (outcome.refused > 0) {
                        m_runError =
                            QStringLiteral("Pull failed: %1 from the sync service could not be "
                                           "stored")
                                .arg(counted(outcome.refused, "note", "notes"));
                    } else if (!pulled.timestamp.beyond.isEmpty()) {
                        m_runError = QStringLiteral("Pull failed: %1")
                                         .arg(beyondAnyTime(pulled.timestamp.beyond));
                    } else if (const qint64 millis = pulled.timestamp.millis.value_or(0);
                               millis > 0) {
                        const QString untrusted = untrustedCursor(millis);
                        if (untrusted.isEmpty())
                            m_preferences->set(PreferenceKeys::LastSyncTimestampMs,
                                               QString::number(millis));
                        else
                            m_runError = QStringLiteral("Pull failed: %1").arg(untrusted);
                    }
                    pullNotebooks();
                });
        }),
        sinceQuery(cursor(PreferenceKeys::LastSyncTimestampMs)));
}

void SyncEngine::pullNotebooks()
{
    emit syncProgress(tr("Downloading notebooks"), 0, 0);
    send(QStringLiteral("GET"), SyncPaths::notebooks(), {}, [this](const RawReply &reply) {
        if (!reply.ok) {
            if (!endsSync(reply))
                failSync(Error, QStringLiteral("Notebook list failed (HTTP %1)").arg(reply.status));
            return;
        }
        m_worker->run<Pulled>(
            [body = reply.body](SyncWorker::Job &job) {
                return storePulled(job, body, "notebooks", true);
            },
            [this](Pulled pulled) {
                const PullWriter::Outcome &outcome = pulled.outcome;
                if (outcome.written > 0)
                    m_changedInRun = true;
                if (!pulled.readError.isEmpty() || !outcome.ok || outcome.stopped) {
                    failSync(Error, QStringLiteral("Notebook list failed: %1")
                                        .arg(pulled.readError.isEmpty() ? outcome.error
                                                                        : pulled.readError));
                    return;
                }
                if (outcome.refused > 0 && m_runError.isEmpty())
                    m_runError =
                        QStringLiteral("Notebook list failed: %1 from the sync service could "
                                       "not be stored")
                            .arg(counted(outcome.refused, "notebook", "notebooks"));
                pullAttachments();
            });
    });
}

// --- phases 6 and 7: attachment list and downloads ----------------------------------------

void SyncEngine::pullAttachments()
{
    emit syncProgress(tr("Checking attachments"), 0, 0);
    m_api->sendRaw(
        QStringLiteral("GET"), SyncPaths::attachments(), QByteArray(),
        guarded([this](const RawReply &reply) {
            if (!reply.ok) {
                if (endsSync(reply))
                    return;
                qCWarning(lcSync) << "attachment list failed" << reply.status;
                endSync();
                return;
            }
            m_worker->run<Listed>(
                [body = reply.body](SyncWorker::Job &job) { return readAttachmentList(job, body); },
                [this](Listed listed) {
                    if (!listed.readError.isEmpty()) {
                        qCWarning(lcSync) << "attachment list failed" << listed.readError;
                        endSync();
                        return;
                    }
                    m_downloadQueue = listed.missing;
                    m_downloadsComplete = !listed.waiting && listed.refused == 0;
                    m_listedUntilMs = listed.timestamp.millis.value_or(0);
                    if (listed.refused > 0 && m_runError.isEmpty())
                        m_runError = QStringLiteral("Attachment list failed: %1 from the sync "
                                                    "service could not be stored")
                                         .arg(counted(listed.refused, "attachment", "attachments"));
                    if (!listed.timestamp.beyond.isEmpty()) {
                        m_downloadsComplete = false;
                        if (m_runError.isEmpty())
                            m_runError = QStringLiteral("Attachment list failed: %1")
                                             .arg(beyondAnyTime(listed.timestamp.beyond));
                    } else if (m_listedUntilMs > 0) {
                        const QString untrusted = untrustedCursor(m_listedUntilMs);
                        if (!untrusted.isEmpty()) {
                            m_downloadsComplete = false;
                            if (m_runError.isEmpty())
                                m_runError =
                                    QStringLiteral("Attachment list failed: %1").arg(untrusted);
                        }
                    }
                    m_downloadTotal = int(m_downloadQueue.size());
                    m_downloadDone = 0;
                    m_downloadedAny = false;
                    if (m_downloadTotal > 0)
                        emit syncProgress(tr("Downloading attachments"), 0, m_downloadTotal);
                    downloadNextAttachment();
                });
        }),
        sinceQuery(cursor(PreferenceKeys::LastAttachmentSyncMs)));
}

void SyncEngine::downloadNextAttachment()
{
    if (m_downloadQueue.isEmpty()) {
        // Only now, with every listed file stored, is the list's time a safe cursor.
        if (m_downloadsComplete && m_listedUntilMs > 0)
            m_preferences->set(PreferenceKeys::LastAttachmentSyncMs,
                               QString::number(m_listedUntilMs));
        if (m_downloadedAny) {
            emit attachmentsChanged();
            m_changedInRun = true;
        }
        endSync();
        return;
    }
    const Attachment attachment = m_downloadQueue.takeFirst();
    QPointer<SyncEngine> self(this);
    m_api->getBinary(SyncPaths::attachmentPath(attachment.id),
                     [self, attachment](bool ok, int status, const QByteArray &bytes) {
                         if (self)
                             self->onAttachmentDownloaded(attachment, ok, status, bytes);
                     });
}

void SyncEngine::onAttachmentDownloaded(const Attachment &attachment, bool ok, int status,
                                        const QByteArray &bytes)
{
    ++m_downloadDone;
    emit syncProgress(tr("Downloading attachments"), m_downloadDone, m_downloadTotal);
    if (!ok) {
        RawReply failed;
        failed.status = status;
        if (status == 0)
            failed.failure = RawReply::Failure::Network;
        if (endsSync(failed))
            return;
    }
    if (!ok || (bytes.isEmpty() && attachment.sizeBytes != 0)) {
        qCWarning(lcSync) << "attachment download failed" << attachment.id << status;
        // A file the service no longer has will not come later either.
        if (!isGone(status))
            m_downloadsComplete = false;
        downloadNextAttachment();
        return;
    }
    // Written on the worker: a file may be large.
    m_worker->run<Saved>(
        [attachment, bytes](SyncWorker::Job &job) {
            return saveAttachment(job, attachment, bytes);
        },
        [this, attachment](Saved saved) {
            switch (saved) {
            case Saved::Recorded:
                m_downloadedAny = true;
                break;
            case Saved::NotSaved:
                qCWarning(lcSync) << "attachment save failed" << attachment.id;
                m_downloadsComplete = false;
                break;
            case Saved::Unrecorded:
                // Listed again next time.
                qCWarning(lcSync) << "attachment not recorded, its file removed" << attachment.id;
                m_downloadsComplete = false;
                break;
            }
            downloadNextAttachment();
        });
}
