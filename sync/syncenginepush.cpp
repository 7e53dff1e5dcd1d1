// SPDX-License-Identifier: MIT
// The upload half of a sync: pending notebooks, notes and attachment files go to the
// service, and what it took is marked synced.
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "sync/attachmentform.h"
#include "sync/notepush.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"
#include "sync/syncworker.h"

#include <ZentAccount/apiclient.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace {

const char PushPath[] = "/sync/push";

// Upload answers that say the service will never take this file as it is.
bool isPermanentRefusal(int status)
{
    return status == 400 || status == 413 || status == 415 || status == 422;
}

// The "version" of a small reply; none when it has none that fits.
std::optional<qint64> versionOf(const QByteArray &reply)
{
    return SyncRecords::versionFromJson(
        QJsonDocument::fromJson(reply).object().value(QLatin1String("version")));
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
        send(QStringLiteral("DELETE"), path, {}, [this, notebook](const RawReply &reply) {
            if (reply.ok || reply.status == 404) {
                markNotebookSynced(notebook, notebook.version);
            } else {
                if (endsSync(reply))
                    return;
                qCWarning(lcSync) << "notebook delete failed" << notebook.id << reply.status;
            }
            pushNextNotebook();
        });
        return;
    }

    QJsonObject body;
    body.insert(QStringLiteral("name"), notebook.name);
    body.insert(QStringLiteral("version"), notebook.version);
    send(QStringLiteral("PUT"), path, body, [this, notebook](const RawReply &reply) {
        if (reply.ok) {
            markNotebookSynced(notebook, versionOf(reply.body).value_or(notebook.version));
            pushNextNotebook();
            return;
        }
        if (reply.status == 404) {
            createNotebookOnServer(notebook);
            return;
        }
        if (endsSync(reply))
            return;
        qCWarning(lcSync) << "notebook put failed" << notebook.id << reply.status;
        pushNextNotebook();
    });
}

void SyncEngine::createNotebookOnServer(const Notebook &notebook)
{
    QJsonObject body;
    body.insert(QStringLiteral("id"), notebook.id);
    body.insert(QStringLiteral("name"), notebook.name);
    send(QStringLiteral("POST"), SyncPaths::notebooks(), body,
         [this, notebook](const RawReply &reply) {
             if (reply.ok) {
                 markNotebookSynced(notebook, versionOf(reply.body).value_or(1));
             } else {
                 if (endsSync(reply))
                     return;
                 qCWarning(lcSync) << "notebook post failed" << notebook.id << reply.status;
             }
             pushNextNotebook();
         });
}

void SyncEngine::markNotebookSynced(const Notebook &pushed, qint64 version)
{
    // A notebook renamed, trashed or restored while its request was out stays pending.
    const ChangeScope scope(m_notebooks->database(), ChangeOrigin::Sync);
    if (m_notebooks->markSyncedIfUnchanged(pushed, version) && !pushed.isDeleted())
        m_changedInRun = true;
}

// --- phase 2: notes -----------------------------------------------------------------------

void SyncEngine::pushNotes()
{
    // The body is written, and the answer marked, on the worker: thousands of notes.
    m_worker->run<NotePush::Request>(
        [](SyncWorker::Job &job) {
            if (!job.store()) {
                NotePush::Request failed;
                failed.error = job.error();
                return failed;
            }
            NotePush::Request request = NotePush::build(job.store()->notes());
            // Known before it goes out: should its answer never come, a later pull can tell
            // what the service took of it.
            if (!request.sent.isEmpty() &&
                !NotePush::recordAttempts(job.store()->notes(), request,
                                          [&job] { return job.keepGoing(); }))
                qCWarning(lcSync) << "push attempts not recorded";
            return request;
        },
        [this](NotePush::Request request) {
            if (!request.error.isEmpty()) {
                failSync(Error, QStringLiteral("Note push failed: %1").arg(request.error));
                return;
            }
            if (request.sent.isEmpty()) {
                pushPendingAttachments();
                return;
            }
            m_pushConflicts.clear();
            emit syncProgress(tr("Uploading notes"), 0, int(request.sent.size()));
            m_api->sendRaw(QStringLiteral("POST"), QLatin1String(PushPath), request.body,
                           guarded([this, request](const RawReply &reply) {
                               if (!reply.ok)
                                   onPushFailed(request, reply);
                               else
                                   onPushAnswered(request, reply);
                           }));
        });
}

void SyncEngine::onPushAnswered(const NotePush::Request &request, const RawReply &reply)
{
    m_worker->run<NotePush::Outcome>(
        [body = reply.body, request](SyncWorker::Job &job) {
            if (!job.store())
                return NotePush::Outcome{false, job.error(), 0, {}};
            return NotePush::apply(job.store()->notes(), body, request,
                                   [&job] { return job.keepGoing(); });
        },
        [this](NotePush::Outcome outcome) {
            if (outcome.marked > 0)
                m_changedInRun = true;
            if (!outcome.ok) {
                failSync(Error, QStringLiteral("Note push failed: %1").arg(outcome.error));
                return;
            }
            m_pushConflicts = outcome.conflicts;
            pushPendingAttachments();
        });
}

void SyncEngine::onPushFailed(const NotePush::Request &request, const RawReply &reply)
{
    const auto forgetAttempts = [this, request] {
        m_worker->run<bool>(
            [request](SyncWorker::Job &job) {
                if (job.store())
                    NotePush::forgetAddedAttempts(job.store()->notes(), request.attemptRows,
                                                  request.attemptsAdded);
                return true;
            },
            [](bool) {});
    };
    const auto fail = [this, reply] {
        if (!endsSync(reply))
            failSync(Error, QStringLiteral("Note push failed (HTTP %1)").arg(reply.status));
    };
    if (reply.failure != RawReply::Failure::Network) {
        // Answered (or out of time, when it may still be taken): an answer that refuses the
        // push took nothing of it.
        if (reply.failure == RawReply::Failure::None)
            forgetAttempts();
        fail();
        return;
    }
    // No answer. Whether the push reached the service, which may then have taken it, tells
    // whether the service can be reached at all: a push that found it unreachable took
    // nothing, and its attempts are no evidence of anything.
    send(QStringLiteral("GET"), SyncPaths::notebooks(), {},
         [forgetAttempts, fail](const RawReply &probe) {
             if (probe.failure == RawReply::Failure::Network)
                 forgetAttempts();
             fail();
         });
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
        auto *file = new QFile(path);
        if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
            const QString reason = file->errorString();
            delete file;
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                // Nothing to send, now or later.
                qCWarning(lcSync) << "attachment upload skipped, file missing:" << path;
                m_attachments->markSynced(attachment.id);
            } else {
                // There, and unreadable for now (its permissions, too many open files, a
                // failing disk): it stays to be sent, and the sync says it was not.
                qCWarning(lcSync) << "attachment upload skipped, file cannot be read:" << path
                                  << reason;
                if (m_runError.isEmpty())
                    m_runError = QStringLiteral("Attachment upload failed: the file of \"%1\" "
                                                "could not be read (%2); a later sync sends it")
                                     .arg(attachment.filename, reason);
            }
            ++m_uploadDone;
            emit syncProgress(tr("Uploading attachments"), m_uploadDone, m_uploadTotal);
            continue;
        }

        // The file is read as it is sent, never whole.
        QPointer<SyncEngine> self(this);
        m_api->postMultipart(SyncPaths::attachments(), AttachmentForm::create(attachment, file),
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
        RawReply reply;
        reply.status = status;
        if (status == 0)
            reply.failure = RawReply::Failure::Network;
        if (endsSync(reply))
            return;
        qCWarning(lcSync) << "attachment upload failed" << attachment.id << status;
    }
    pushNextAttachment();
}
