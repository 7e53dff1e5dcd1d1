// SPDX-License-Identifier: MIT
// The upload half of a sync: pending notebooks, notes and attachment files go to the
// service, and what it took is marked synced.
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "sync/attachmentform.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

#include <ZentAccount/apiclient.h>

#include <QFile>
#include <QPointer>
#include <QSet>

namespace {

const char PushPath[] = "/sync/push";

// Upload answers that say the service will never take this file as it is.
bool isPermanentRefusal(int status)
{
    return status == 400 || status == 413 || status == 415 || status == 422;
}

} // namespace

// --- phase 1: notebooks -------------------------------------------------------------------

void SyncEngine::pushPendingNotebooks()
{
    m_notebookQueue = m_notebooks->getPending();
    if (!m_notebookQueue.isEmpty())
        emit syncProgress(tr("Uploading notebooks"), 0, int(m_notebookQueue.size()));
    pushNextNotebook();
}

void SyncEngine::pushNextNotebook()
{
    Notebook notebook;
    QString path;
    for (;;) {
        if (m_notebookQueue.isEmpty()) {
            pushNotes();
            return;
        }
        notebook = m_notebookQueue.takeFirst();
        path = SyncPaths::notebookPath(notebook.id);
        if (!path.isEmpty())
            break;
        qCWarning(lcSync) << "notebook not pushed, its id cannot name it on the service:"
                          << notebook.id;
    }

    if (notebook.isDeleted()) {
        m_api->del(path, guarded([this, notebook](bool ok, int status, const QJsonObject &) {
                       if (ok || status == 404) {
                           markNotebookSynced(notebook, notebook.version);
                       } else {
                           if (endsSync(status))
                               return;
                           qCWarning(lcSync) << "notebook delete failed" << notebook.id << status;
                       }
                       pushNextNotebook();
                   }));
        return;
    }

    QJsonObject body;
    body.insert(QStringLiteral("name"), notebook.name);
    body.insert(QStringLiteral("version"), notebook.version);
    m_api->put(path, body, guarded([this, notebook](bool ok, int status, const QJsonObject &reply) {
                   if (ok) {
                       const int version =
                           SyncRecords::intFromJson(reply.value(QLatin1String("version")))
                               .value_or(notebook.version);
                       markNotebookSynced(notebook, version);
                       pushNextNotebook();
                       return;
                   }
                   if (status == 404) {
                       createNotebookOnServer(notebook);
                       return;
                   }
                   if (endsSync(status))
                       return;
                   qCWarning(lcSync) << "notebook put failed" << notebook.id << status;
                   pushNextNotebook();
               }));
}

void SyncEngine::createNotebookOnServer(const Notebook &notebook)
{
    QJsonObject body;
    body.insert(QStringLiteral("id"), notebook.id);
    body.insert(QStringLiteral("name"), notebook.name);
    m_api->post(
        SyncPaths::notebooks(), body,
        guarded([this, notebook](bool ok, int status, const QJsonObject &reply) {
            if (ok) {
                const int version =
                    SyncRecords::intFromJson(reply.value(QLatin1String("version"))).value_or(1);
                markNotebookSynced(notebook, version);
            } else {
                if (endsSync(status))
                    return;
                qCWarning(lcSync) << "notebook post failed" << notebook.id << status;
            }
            pushNextNotebook();
        }));
}

void SyncEngine::markNotebookSynced(const Notebook &pushed, int version)
{
    // A notebook renamed, trashed or restored while its request was out stays pending.
    const ChangeScope scope(m_notebooks->database(), ChangeOrigin::Sync);
    if (m_notebooks->markSyncedIfUnchanged(pushed, version) && !pushed.isDeleted())
        m_changedInRun = true;
}

// --- phase 2: notes -----------------------------------------------------------------------

void SyncEngine::pushNotes()
{
    const QList<Note> pending = m_notes->getPending();
    if (pending.isEmpty()) {
        pushPendingAttachments();
        return;
    }
    emit syncProgress(tr("Uploading notes"), 0, int(pending.size()));
    QList<int> versions;
    versions.reserve(pending.size());
    for (const Note &note : pending)
        versions.append(SyncRecords::pushVersion(note));
    sendNotes(pending, versions);
}

void SyncEngine::sendNotes(const QList<Note> &notes, const QList<int> &versions)
{
    QJsonArray changes;
    QHash<QString, Note> pushed;
    QHash<QString, int> sentVersions;
    pushed.reserve(notes.size());
    sentVersions.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note &note = notes.at(i);
        changes.append(SyncRecords::noteChange(note, versions.at(i)));
        pushed.insert(note.id, note);
        sentVersions.insert(note.id, versions.at(i));
    }
    QJsonObject body;
    body.insert(QStringLiteral("changes"), changes);
    m_api->post(
        QLatin1String(PushPath), body,
        guarded([this, pushed, sentVersions](bool ok, int status, const QJsonObject &reply) {
            if (!ok) {
                if (!endsSync(status))
                    failSync(Error, QStringLiteral("Note push failed (HTTP %1)").arg(status));
                return;
            }
            applyPushResults(pushed, sentVersions, reply.value(QLatin1String("results")).toArray());
            pushPendingAttachments();
        }));
}

void SyncEngine::applyPushResults(const QHash<QString, Note> &pushed,
                                  const QHash<QString, int> &sentVersions,
                                  const QJsonArray &results)
{
    // What the service accepted, at which version.
    QList<Note> accepted;
    QList<int> versions;
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        const QString id = result.value(QLatin1String("entity_id")).toString();
        const auto sent = pushed.constFind(id);
        if (sent == pushed.constEnd()) {
            qCWarning(lcSync) << "push result ignored, the note was not sent:" << id;
            continue;
        }
        const QString status = result.value(QLatin1String("status")).toString();
        if (status == QLatin1String("ok")) {
            // The version the service answers is the one it holds the note at, whether it
            // took the pushed number or gave one of its own; a version the reply leaves out
            // (or garbles) is the one that was sent.
            std::optional<int> version =
                SyncRecords::intFromJson(result.value(QLatin1String("version")));
            if (!version || *version <= 0)
                version = sentVersions.value(id);
            accepted.append(*sent);
            versions.append(*version);
        } else if (status == QLatin1String("conflict")) {
            qCWarning(lcSync) << "note conflict" << id
                              << result.value(QLatin1String("message")).toString();
        }
    }
    if (accepted.isEmpty())
        return;

    // One transaction for all the marks: thousands of notes, one write to disk.
    Database *database = m_notes->database();
    const bool inTransaction = database && database->transaction();
    const QStringList marked = m_notes->markAllSyncedIfUnchanged(accepted, versions);
    if (!marked.isEmpty())
        m_changedInRun = true;
    const QSet<QString> markedIds(marked.cbegin(), marked.cend());
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        const Note &sent = accepted.at(i);
        if (markedIds.contains(sent.id))
            continue;
        // Saved, moved or trashed again while the push was out: the service holds what was
        // sent, the note stays pending and its next push builds on that version.
        m_notes->advanceSyncedVersion(sent.id, sent.opVersion, versions.at(i));
    }
    if (inTransaction && !database->commit()) {
        // The marks are lost, not the notes: they stay pending and are pushed again.
        qCWarning(lcSync) << "push results not stored, commit failed";
        database->rollback();
    }
}

// --- phase 3: attachment uploads ----------------------------------------------------------

void SyncEngine::pushPendingAttachments()
{
    m_uploadQueue = m_attachments->getPending();
    m_uploadTotal = int(m_uploadQueue.size());
    m_uploadDone = 0;
    if (m_uploadTotal > 0)
        emit syncProgress(tr("Uploading attachments"), 0, m_uploadTotal);
    pushNextAttachment();
}

void SyncEngine::pushNextAttachment()
{
    for (;;) {
        if (m_uploadQueue.isEmpty()) {
            pullNotes();
            return;
        }
        const Attachment attachment = m_uploadQueue.takeFirst();
        const QString path = AttachmentRepository::filePath(attachment.id);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            // Nothing to send, now or later.
            qCWarning(lcSync) << "attachment upload skipped, file missing:" << path;
            m_attachments->markSynced(attachment.id);
            ++m_uploadDone;
            emit syncProgress(tr("Uploading attachments"), m_uploadDone, m_uploadTotal);
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();

        QPointer<SyncEngine> self(this);
        m_api->postMultipart(SyncPaths::attachments(), AttachmentForm::create(attachment, bytes),
                             [self, attachment](bool ok, int status, const QJsonObject &) {
                                 if (self)
                                     self->onAttachmentUploaded(attachment, ok, status);
                             });
        return;
    }
}

void SyncEngine::onAttachmentUploaded(const Attachment &attachment, bool ok, int status)
{
    ++m_uploadDone;
    emit syncProgress(tr("Uploading attachments"), m_uploadDone, m_uploadTotal);
    if (ok || status == 409) {
        // 409: the service holds this attachment already (an earlier answer was lost).
        m_attachments->markSynced(attachment.id);
        if (ok)
            m_changedInRun = true;
    } else if (isPermanentRefusal(status)) {
        qCWarning(lcSync) << "attachment upload refused, not retried" << attachment.id << status;
        m_attachments->markRefused(attachment.id);
    } else {
        if (endsSync(status))
            return;
        qCWarning(lcSync) << "attachment upload failed" << attachment.id << status;
    }
    pushNextAttachment();
}
