// SPDX-License-Identifier: MIT
#include "sync/syncengine.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencesrepository.h"
#include "sync/attachmentform.h"
#include "sync/pullwriter.h"
#include "sync/synclog.h"
#include "sync/syncpaths.h"
#include "sync/syncrecords.h"

#include <ZentAccount/apiclient.h>

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

const char PushPath[] = "/sync/push";
const char PullPath[] = "/sync/pull";
const char NotebooksPath[] = "/notebooks";
const char AttachmentsPath[] = "/attachments";

const char Unreachable[] = "Cannot reach the sync service";
const char AuthenticationRequired[] = "Authentication required";

// Upload answers that say the service will never take this file as it is.
bool isPermanentRefusal(int status)
{
    return status == 400 || status == 413 || status == 415 || status == 422;
}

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

SyncEngine::SyncEngine(ZentAccount::ApiClient *api, NoteRepository *notes,
                       NotebookRepository *notebooks, AttachmentRepository *attachments,
                       PreferencesRepository *preferences, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_notes(notes)
    , m_notebooks(notebooks)
    , m_attachments(attachments)
    , m_preferences(preferences)
    , m_autoSyncTimer(new QTimer(this))
    , m_mutationTimer(new QTimer(this))
{
    m_mutationTimer->setSingleShot(true);
    m_mutationTimer->setInterval(MutationDelayMs);
    connect(m_autoSyncTimer, &QTimer::timeout, this, &SyncEngine::syncNow);
    connect(m_mutationTimer, &QTimer::timeout, this, &SyncEngine::syncNow);
    if (m_api)
        connect(m_api, &ZentAccount::ApiClient::authenticationRequired, this,
                &SyncEngine::onAuthenticationRequired);
    if (m_preferences)
        connect(m_preferences, &PreferencesRepository::changed, this,
                &SyncEngine::onPreferenceChanged);
}

SyncEngine::~SyncEngine() = default;

QString SyncEngine::stateDisplayName(SyncEngine::SyncState state)
{
    switch (state) {
    case Idle:
        return QStringLiteral("Synced");
    case Syncing:
        return QStringLiteral("Syncing...");
    case Error:
        return QStringLiteral("Sync error");
    case Offline:
        return QStringLiteral("Offline");
    }
    return QStringLiteral("Unknown");
}

// --- scheduling ---------------------------------------------------------------------------

bool SyncEngine::isAutoSyncEnabled() const
{
    return !m_preferences ||
           m_preferences->getBool(PreferenceKeys::AutoSync, PreferenceKeys::DefaultAutoSync);
}

bool SyncEngine::isAutoSyncActive() const
{
    return m_autoSyncArmed && isAutoSyncEnabled();
}

int SyncEngine::autoSyncIntervalMs() const
{
    if (!m_preferences || !m_preferences->get(PreferenceKeys::SyncIntervalMinutes))
        return m_fallbackIntervalMs;
    const int minutes = std::clamp(
        m_preferences->getInt(PreferenceKeys::SyncIntervalMinutes, DefaultIntervalMinutes),
        MinIntervalMinutes, MaxIntervalMinutes);
    return minutes * 60 * 1000;
}

bool SyncEngine::isChangeSyncPending() const
{
    return m_mutationTimer->isActive();
}

void SyncEngine::applyAutoSyncSettings()
{
    if (!isAutoSyncActive()) {
        m_autoSyncTimer->stop();
        return;
    }
    const int interval = autoSyncIntervalMs();
    if (!m_autoSyncTimer->isActive() || m_autoSyncTimer->interval() != interval)
        m_autoSyncTimer->start(interval);
}

void SyncEngine::startAutoSync(int intervalMs)
{
    m_autoSyncArmed = true;
    if (intervalMs > 0)
        m_fallbackIntervalMs = intervalMs;
    m_autoSyncTimer->stop();
    applyAutoSyncSettings();
    if (isAutoSyncEnabled())
        syncNow();
}

void SyncEngine::stopAutoSync()
{
    m_autoSyncArmed = false;
    m_autoSyncTimer->stop();
}

void SyncEngine::scheduleMutationSync()
{
    if (!isAutoSyncEnabled())
        return;
    m_mutationTimer->start();
}

void SyncEngine::onPreferenceChanged(const QString &key)
{
    if (key == PreferenceKeys::AutoSync) {
        const bool wasRunning = m_autoSyncTimer->isActive();
        applyAutoSyncSettings();
        if (!isAutoSyncEnabled())
            m_mutationTimer->stop();
        else if (!wasRunning && isAutoSyncActive())
            syncNow(); // switched on while signed in: catch up at once
    } else if (key == PreferenceKeys::SyncIntervalMinutes) {
        applyAutoSyncSettings();
    }
}

void SyncEngine::setAccountId(const QString &accountId)
{
    m_accountId = accountId;
}

void SyncEngine::forgetCursorsOfOtherAccount()
{
    if (!m_preferences || m_accountId.isEmpty())
        return;
    if (m_preferences->get(PreferenceKeys::LastSyncAccountId, QString()) == m_accountId)
        return;
    m_preferences->remove(PreferenceKeys::LastSyncTimestampMs);
    m_preferences->remove(PreferenceKeys::LastAttachmentSyncMs);
    m_preferences->set(PreferenceKeys::LastSyncAccountId, m_accountId);
}

// --- the chain ----------------------------------------------------------------------------

void SyncEngine::syncNow()
{
    if (m_running) {
        m_resyncRequested = true;
        return;
    }
    m_running = true;
    m_changedInRun = false;
    m_authFailedInRun = false;
    setState(Syncing);
    if (!m_api || !m_notes || !m_notebooks || !m_attachments || !m_preferences) {
        failSync(Error, QStringLiteral("Sync is not set up"));
        return;
    }
    forgetCursorsOfOtherAccount();
    pushPendingNotebooks();
}

void SyncEngine::setState(SyncEngine::SyncState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SyncEngine::finishSync(bool changed)
{
    if (m_authFailedInRun) {
        // The sign-in failed while this sync ran: it did not reach everything.
        failSync(Error, QLatin1String(AuthenticationRequired));
        return;
    }
    m_running = false;
    setState(Idle);
    emit syncCompleted();
    if (changed)
        emit dataChanged();
    if (m_resyncRequested) {
        m_resyncRequested = false;
        syncNow();
    }
}

void SyncEngine::failSync(SyncEngine::SyncState state, const QString &error)
{
    const bool reported = m_authFailedInRun && error == QLatin1String(AuthenticationRequired);
    m_running = false;
    m_notebookQueue.clear();
    m_uploadQueue.clear();
    m_downloadQueue.clear();
    m_lastError = error;
    setState(state);
    if (!reported)
        emit syncFailed(error);
    // What was stored before the failure (notes marked synced, a pulled batch) still
    // changed the lists.
    if (m_changedInRun)
        emit dataChanged();
}

bool SyncEngine::endsSync(int status)
{
    if (status == 0) {
        failSync(Offline, QLatin1String(Unreachable));
        return true;
    }
    if (status == 401) {
        failSync(Error, QLatin1String(AuthenticationRequired));
        return true;
    }
    return false;
}

void SyncEngine::onAuthenticationRequired()
{
    if (m_running)
        m_authFailedInRun = true;
    setState(Error);
    m_lastError = QLatin1String(AuthenticationRequired);
    emit syncFailed(m_lastError);
}

SyncEngine::JsonDone SyncEngine::guarded(JsonDone done)
{
    QPointer<SyncEngine> self(this);
    return [self, done = std::move(done)](bool ok, int status, const QJsonObject &body) {
        if (self)
            done(ok, status, body);
    };
}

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
        QLatin1String(NotebooksPath), body,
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
        m_api->postMultipart(QLatin1String(AttachmentsPath),
                             AttachmentForm::create(attachment, bytes),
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
            m_storingPull = true;
            const PullWriter::Outcome outcome =
                PullWriter(m_notes, m_notebooks).writeNotes(changes.toArray());
            m_storingPull = false;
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
        QLatin1String(NotebooksPath),
        guarded([this](bool ok, int status, const QJsonObject &reply) {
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
            m_storingPull = true;
            const PullWriter::Outcome outcome =
                PullWriter(m_notes, m_notebooks).writeNotebooks(list.toArray());
            m_storingPull = false;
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
    m_api->get(QLatin1String(AttachmentsPath),
               guarded([this](bool ok, int status, const QJsonObject &reply) {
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
                       const std::optional<Attachment> listed =
                           SyncRecords::attachmentFromRecord(record);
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
                           qCWarning(lcSync) << "attachment left for later, its note is not here:"
                                             << attachment.id << attachment.noteId;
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
