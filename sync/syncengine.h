// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/note.h"
#include "storage/notebook.h"
#include "sync/notepush.h"

#include <ZentAccount/apiclient.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

class AttachmentRepository;
class NoteRepository;
class NotebookRepository;
class PreferencesRepository;
class SyncWorker;

/**
 * Keeps the local notebooks, notes and attachments and the notes sync service in step for
 * a signed-in user. One sync is a fixed chain of seven phases, each request started from
 * the completion of the one before: push the pending notebooks, notes and attachments,
 * then pull the notes, the notebook list and the attachment list, and download the
 * attachment files this store lacks.
 *
 * Only one sync runs at a time, whatever the state says: asking for a sync while one runs
 * asks for exactly one more after it. Nothing a user saved is lost: a push marks a note or
 * notebook synced only while it still holds what was sent, a pull never overwrites local
 * work (see PullWriter), and a cursor moves only past data that was stored. A sync that
 * could not take everything the service sent (a record it refuses, a cursor it cannot
 * trust) ends in an error that says so, never as synced.
 *
 * The bodies of notes are written, read, parsed and stored on a thread of the engine's own
 * (SyncWorker), in slices, so that a sync of any size leaves the window responsive; what it
 * stores reaches the repositories' listeners as the sync's changes. A note the pull leaves
 * to be pushed (a conflict copy, or the note itself, rebased on the service's) asks for a
 * sync as a change of the user's would.
 *
 * Automatic sync follows the preferences "auto_sync" and "sync_interval_minutes" (1 to
 * 120), also when they change: while armed by startAutoSync() and enabled, the engine syncs
 * at once, on its interval and 2000 ms after the last note change; with "auto_sync" off it
 * syncs only when asked (syncNow()).
 *
 * The requests go through the account library's HTTP client, whose base address is the
 * sync API address. Every completion checks that the engine still exists, so destroying
 * the engine in the middle of a sync is safe; what was not yet accepted stays pending.
 */
class SyncEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SyncEngine::SyncState state READ state NOTIFY stateChanged)

public:
    // On a fixed type every int is a value of the enumeration, and stateDisplayName() names
    // one that is none of these "Unknown"; without it such a value would be undefined.
    enum SyncState : int {
        Idle = 0,    ///< no sync running; the last one reached its end
        Syncing = 1, ///< a sync is running
        Error = 2,   ///< the last sync stopped on an error, or authentication is required
        Offline = 3, ///< the last sync could not reach the service; the next one tries again
    };
    Q_ENUM(SyncState)

    /// The pause after a note change before the sync it asks for.
    static constexpr int MutationDelayMs = 2000;
    /// How far ahead of this device's clock the service's time may be before it is not taken
    /// as a cursor: beyond that every later change would seem older than the cursor.
    static constexpr qint64 MaxServiceClockAheadMs = 24 * 60 * 60 * 1000;
    static constexpr int DefaultIntervalMinutes = 5;
    static constexpr int MinIntervalMinutes = 1;
    static constexpr int MaxIntervalMinutes = 120;

    /// Borrows the client and the four repositories; the preferences hold the cursors.
    SyncEngine(ZentAccount::ApiClient *api, NoteRepository *notes, NotebookRepository *notebooks,
               AttachmentRepository *attachments, PreferencesRepository *preferences,
               QObject *parent = nullptr);
    ~SyncEngine() override;

    SyncState state() const { return m_state; }
    /// "Synced", "Syncing...", "Sync error", "Offline"; "Unknown" for any other value.
    static QString stateDisplayName(SyncEngine::SyncState state);

    /// Why the last sync failed; empty until one has.
    QString lastError() const { return m_lastError; }
    /// Whether a sync is under way (also while the state shows an authentication error).
    bool isRunning() const { return m_running; }
    /// Whether startAutoSync() armed the schedule and "auto_sync" lets it run.
    bool isAutoSyncActive() const;
    /// The interval the schedule runs at, in milliseconds.
    int autoSyncIntervalMs() const;
    /// Whether a note change asked for a sync that waits for its pause to end.
    bool isChangeSyncPending() const;
    /// The account the engine syncs for (setAccountId()).
    QString accountId() const { return m_accountId; }

public slots:
    /// Starts a sync at once, or, while one runs, asks for one more after it.
    void syncNow();
    /**
     * Arms automatic sync (at sign-in): when "auto_sync" allows it, syncs at once and then
     * on the interval of "sync_interval_minutes", or `intervalMs` while that is not stored.
     */
    void startAutoSync(int intervalMs);
    /// Disarms automatic sync (at sign-out); a running sync and a pending change sync go on.
    void stopAutoSync();
    /// Restarts the 2000 ms pause after a note change; nothing while "auto_sync" is off.
    void scheduleMutationSync();
    /**
     * The account ("sub") being synced. The cursors belong to one account: the next sync
     * for another account starts again from the beginning.
     */
    void setAccountId(const QString &accountId);

signals:
    void stateChanged(SyncEngine::SyncState state);
    /// At the end of every sync that reached its end.
    void syncCompleted();
    /// When a sync stops on an error, and when authentication is required.
    void syncFailed(const QString &error);
    /// At the end of a sync that changed local data.
    void dataChanged();
    /// At phase starts and after each attachment; a total of 0 means no count is known.
    void syncProgress(const QString &label, int current, int total);
    /// After a download phase that stored at least one attachment file.
    void attachmentsChanged();

private:
    using RawReply = ZentAccount::ApiClient::RawReply;
    using RawDone = std::function<void(const RawReply &reply)>;

    void setState(SyncEngine::SyncState state);
    void finishSync(bool changed);
    /// Ends the sync in `state` (Error or Offline) with `error`.
    void failSync(SyncEngine::SyncState state, const QString &error);
    /// Ends the sync when the reply says the service is unreachable, did not answer in
    /// time or sent too much (no status), or refuses the user (401); true when it did.
    bool endsSync(const RawReply &reply);
    void onAuthenticationRequired();
    void onPreferenceChanged(const QString &key);
    void applyAutoSyncSettings();
    bool isAutoSyncEnabled() const;
    /// Drops the cursors of the account synced before, when it was another; false when they
    /// could not be dropped.
    bool forgetCursorsOfOtherAccount();
    /// The stored cursor of `key`; empty (start again) for one too far ahead to be true.
    QString cursor(QLatin1String key) const;
    /// Why a cursor from the service cannot be taken; empty when it can.
    static QString untrustedCursor(qint64 millis);
    /// A completion that runs only while the engine exists.
    RawDone guarded(RawDone done);
    /// Sends a request whose small reply is read here.
    void send(const QString &method, const QString &path, const QJsonObject &body, RawDone done);

    // Phases 1 and 2.
    void pushPendingNotebooks();
    void pushNextNotebook();
    void createNotebookOnServer(const Notebook &notebook);
    void markNotebookSynced(const Notebook &pushed, qint64 version);
    void pushNotes();
    void onPushAnswered(const NotePush::Request &request, const RawReply &reply);
    /// A push without an answer that took it (a failure status, or none at all).
    void onPushFailed(const NotePush::Request &request, const RawReply &reply);
    // Phase 3.
    void pushPendingAttachments();
    void pushNextAttachment();
    void onAttachmentUploaded(const Attachment &attachment, bool ok, int status);
    // Phases 4 and 5.
    void pullNotes();
    void pullNotebooks();
    // Phases 6 and 7.
    void pullAttachments();
    void downloadNextAttachment();
    void onAttachmentDownloaded(const Attachment &attachment, bool ok, int status,
                                const QByteArray &bytes);
    /// Ends the sync as it reached its end: in an error when part of what the service sent
    /// could not be taken (m_runError).
    void endSync();

    ZentAccount::ApiClient *m_api;
    NoteRepository *m_notes;
    NotebookRepository *m_notebooks;
    AttachmentRepository *m_attachments;
    PreferencesRepository *m_preferences;
    QTimer *m_autoSyncTimer;
    QTimer *m_mutationTimer;
    SyncWorker *m_worker;

    SyncState m_state = Idle;
    QString m_lastError;
    QString m_accountId;

    QList<Notebook> m_notebookQueue;
    /// The notes this sync's push had refused as conflicts: the pull that follows is to
    /// bring the newer version each was refused for.
    QList<NoteRepository::SentNote> m_pushConflicts;
    QList<Attachment> m_downloadQueue;
    QList<Attachment> m_uploadQueue;
    int m_uploadTotal = 0;
    int m_uploadDone = 0;
    int m_downloadTotal = 0;
    int m_downloadDone = 0;
    bool m_downloadedAny = false;
    // Every listed attachment of this sync was stored (or can never be): only then may the
    // attachment cursor move to the list's time, held meanwhile in m_listedUntilMs.
    bool m_downloadsComplete = true;
    qint64 m_listedUntilMs = 0;
    // Part of what the service sent could not be taken (refused records, a cursor from the
    // future): the sync goes on with the rest and then ends in this error.
    QString m_runError;

    // A sync is under way. Kept apart from the state, which an authentication failure
    // turns to Error while the sync still runs.
    bool m_running = false;
    bool m_resyncRequested = false;
    bool m_changedInRun = false;
    // The HTTP client reported a failed sign-in during this sync: it cannot end as synced.
    bool m_authFailedInRun = false;
    // startAutoSync() armed the schedule; "auto_sync" decides whether it runs.
    bool m_autoSyncArmed = false;
    int m_fallbackIntervalMs = DefaultIntervalMinutes * 60 * 1000;
};
