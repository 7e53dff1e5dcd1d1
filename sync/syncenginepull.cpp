// SPDX-License-Identifier: MIT
// The download half of a sync: notes and notebooks changed on the service since the last
// cursor, then the attachment list and the files this device lacks.
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/pullwriter.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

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

} // namespace

// --- phases 4 and 5: pull -----------------------------------------------------------------

void SyncEngine::pullNotes()
{
    emit syncProgress(tr("Downloading notes"), 0, 0);
    const QString cursor = m_preferences->get(PreferenceKeys::LastSyncTimestampMs, QString());
    m_api->get(
        QLatin1String(PullPath), guarded([this](bool ok, int status, const QJsonObject &reply) {
            if (!ok) {
                if (!endsSync(status))
                    failSync(Error, QStringLiteral("Pull failed (HTTP %1)").arg(status));
                return;
            }
            const QJsonValue changes = reply.value(QLatin1String("changes"));
            if (!changes.isUndefined() && !changes.isNull() && !changes.isArray()) {
                failSync(Error, QStringLiteral("Pull failed: the reply holds no list of notes"));
                return;
            }
            const PullWriter::Outcome outcome =
                PullWriter(m_notes, m_notebooks).writeNotes(changes.toArray());
            if (!outcome.ok) {
                // Nothing of the batch was stored; the cursor stays where it was.
                failSync(Error, QStringLiteral("Pull failed: %1").arg(outcome.error));
                return;
            }
            if (outcome.written > 0)
                m_changedInRun = true;
            const std::optional<qint64> timestamp =
                SyncRecords::timeMillisFromJson(reply.value(QLatin1String("timestamp")));
            if (timestamp && *timestamp > 0)
                m_preferences->set(PreferenceKeys::LastSyncTimestampMs,
                                   QString::number(*timestamp));
            pullNotebooks();
        }),
        sinceQuery(cursor));
}

void SyncEngine::pullNotebooks()
{
    emit syncProgress(tr("Downloading notebooks"), 0, 0);
    m_api->get(
        SyncPaths::notebooks(), guarded([this](bool ok, int status, const QJsonObject &reply) {
            if (!ok) {
                if (!endsSync(status))
                    failSync(Error, QStringLiteral("Notebook list failed (HTTP %1)").arg(status));
                return;
            }
            const QJsonValue list = reply.value(QLatin1String("notebooks"));
            if (!list.isUndefined() && !list.isNull() && !list.isArray()) {
                failSync(Error, QStringLiteral("Notebook list failed: the reply holds no list"));
                return;
            }
            const PullWriter::Outcome outcome =
                PullWriter(m_notes, m_notebooks).writeNotebooks(list.toArray());
            if (!outcome.ok) {
                failSync(Error, QStringLiteral("Notebook list failed: %1").arg(outcome.error));
                return;
            }
            if (outcome.written > 0)
                m_changedInRun = true;
            pullAttachments();
        }));
}

// --- phases 6 and 7: attachment list and downloads ----------------------------------------

void SyncEngine::pullAttachments()
{
    emit syncProgress(tr("Checking attachments"), 0, 0);
    const QString cursor = m_preferences->get(PreferenceKeys::LastAttachmentSyncMs, QString());
    m_api->get(
        SyncPaths::attachments(), guarded([this](bool ok, int status, const QJsonObject &reply) {
            if (!ok) {
                if (endsSync(status))
                    return;
                qCWarning(lcSync) << "attachment list failed" << status;
                finishSync(m_changedInRun);
                return;
            }
            m_downloadQueue.clear();
            m_downloadsComplete = true;
            const QJsonArray records = reply.value(QLatin1String("attachments")).toArray();
            QList<Attachment> missing;
            QStringList noteIds;
            for (const QJsonValue &record : records) {
                const std::optional<Attachment> listed = SyncRecords::attachmentFromRecord(record);
                if (!listed) {
                    qCWarning(lcSync)
                        << "attachment record skipped, it cannot be stored:" << record;
                    continue;
                }
                if (m_attachments->getById(listed->id) &&
                    QFile::exists(AttachmentRepository::filePath(listed->id)))
                    continue;
                missing.append(*listed);
                noteIds.append(listed->noteId);
            }
            // An attachment can be recorded only with its note: one whose note is not stored
            // here (yet) waits for a later sync, and so does the cursor.
            noteIds.removeDuplicates();
            const QHash<QString, Note> notes = m_notes->getByIds(noteIds);
            for (const Attachment &attachment : std::as_const(missing)) {
                if (notes.contains(attachment.noteId)) {
                    m_downloadQueue.append(attachment);
                } else {
                    qCWarning(lcSync)
                        << "attachment left for later, its note is not here:" << attachment.id
                        << attachment.noteId;
                    m_downloadsComplete = false;
                }
            }
            m_listedUntilMs =
                SyncRecords::timeMillisFromJson(reply.value(QLatin1String("timestamp")))
                    .value_or(0);
            m_downloadTotal = int(m_downloadQueue.size());
            m_downloadDone = 0;
            m_downloadedAny = false;
            if (m_downloadTotal > 0)
                emit syncProgress(tr("Downloading attachments"), 0, m_downloadTotal);
            downloadNextAttachment();
        }),
        sinceQuery(cursor));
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
        finishSync(m_changedInRun);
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
    if (!ok && endsSync(status))
        return;
    if (!ok || (bytes.isEmpty() && attachment.sizeBytes != 0)) {
        qCWarning(lcSync) << "attachment download failed" << attachment.id << status;
        // A file the service no longer has will not come later either.
        if (!isGone(status))
            m_downloadsComplete = false;
    } else if (!m_attachments->saveFile(attachment.id, bytes)) {
        qCWarning(lcSync) << "attachment save failed" << attachment.id;
        m_downloadsComplete = false;
    } else {
        if (m_attachments->getById(attachment.id) || m_attachments->insert(attachment)) {
            m_downloadedAny = true;
        } else {
            // No record for the file (its note went meanwhile): no file either, and the
            // attachment is listed again next time.
            qCWarning(lcSync) << "attachment not recorded, its file removed" << attachment.id;
            QFile::remove(AttachmentRepository::filePath(attachment.id));
            m_downloadsComplete = false;
        }
    }
    downloadNextAttachment();
}
