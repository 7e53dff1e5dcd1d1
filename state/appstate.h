// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notestore.h"
#include "storage/storechange.h"

#include <ZentAccount/authstate.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class NoteWindowTable;
class SyncEngine;
class ThemeManager;

namespace ZentAccount {
class Client;
class SharingBackend;
class TokenStore;
} // namespace ZentAccount

/**
 * The one object that owns the program's services and that every window
 * receives: the note store (the database and its five repositories, which the
 * services take on their own), the theme manager, the
 * account client, the sync engine and the two sharing services (notes and
 * notebooks). It relays the storage change signals, deletes a purged note's
 * attachments and remembers the notebook and note shown in the main window.
 *
 * It ties sync and sharing to the sign-in state: signing in starts automatic
 * sync for that account and asks whether sharing is possible; signing out
 * stops automatic sync and turns sharing off. While signed in, every change of
 * the stored notes but the sync's own asks the engine for a sync after a short
 * pause. What a sync changed reaches the windows as notesChanged() and
 * notebooksChanged().
 *
 * This object, its relays and the repositories it owns live on the GUI thread,
 * on the store's one connection there. The relays are direct connections, so a
 * repository's announcement has reached every receiver of the relayed signal
 * before the repository's announcement returns: at once after a write outside a
 * transaction, at the commit of one inside (Database::announceChange). A receiver
 * that writes in return does so on the turn after (WriteTurns, rule 6).
 *
 * Work that would hold the GUI thread up runs on worker threads, each with
 * connections of its own to the database file: imports, backups and restores
 * (ArchiveWorker; an import converts the bodies on a pool of threads of its
 * own), what a sync sends, receives and stores (SyncEngine's SyncWorker), the
 * search as the user types (BackgroundSearch) and the reading of every note's
 * to-dos (TodoLoader). None of them calls this object: what they store is
 * announced by the repositories here, on the GUI thread, once it has committed,
 * and reaches the windows through the relays like any other change.
 */
class AppState : public QObject
{
    Q_OBJECT

public:
    /// Work that initialize() runs on a ready store, before databaseReady().
    using StoreHook = std::function<void(NoteStore *store)>;

    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    /**
     * Inserts the welcome notes when the store is new; initialize() runs it
     * after restoring the current notebook and note. Takes effect only when
     * set before initialize().
     */
    void setWelcomeNotesHook(StoreHook hook);

    /**
     * Opens and migrates the database, then builds the repositories, applies
     * the saved theme, creates the account client, the sync engine and the
     * sharing services, starts the account client (a user still signed in
     * starts syncing here), restores the current notebook and note, inserts
     * the welcome notes on the first run and emits databaseReady(). False only
     * when the database cannot be opened, migrated (one made by a newer program
     * is left alone) or written; nothing but the database object exists then.
     * Once it is ready, a statement waits for another program's lock only
     * Database::BusyTimeoutMs.
     */
    bool initialize();

    /**
     * Leaves the start of the account client (its stored tokens read from the keychain, a
     * user still signed in starting to sync) out of initialize(), for startAccount() once the
     * main window is on the screen. Takes effect only when called before initialize().
     */
    void deferAccountStart();
    /// Starts the account client that initialize() left unstarted; nothing otherwise.
    void startAccount();

    /**
     * Keeps the account tokens in `store` instead of the system keychain.
     * Takes effect only when called before initialize(); tests use it.
     */
    void setTokenStore(std::unique_ptr<ZentAccount::TokenStore> store);

    /// The database and its repositories, for the services; there from construction, its
    /// repositories null before a successful initialize().
    NoteStore *store() const { return m_store; }

    // The services, owned by this object; null before a successful initialize().
    NoteRepository *notes() const { return m_store->notes(); }
    NotebookRepository *notebooks() const { return m_store->notebooks(); }
    PreferencesRepository *preferences() const { return m_store->preferences(); }
    SnapshotRepository *snapshots() const { return m_store->snapshots(); }
    AttachmentRepository *attachments() const { return m_store->attachments(); }
    ZentAccount::Client *zentAccount() const { return m_zentAccount; }
    /// Whether a user is signed in to the account service now.
    bool isSignedIn() const;
    SyncEngine *syncEngine() const { return m_syncEngine; }
    /// The sharing backend of notes, for the share dialog.
    ZentAccount::SharingBackend *noteSharingService() const { return m_noteSharing; }
    /// The sharing backend of notebooks, for the share dialog.
    ZentAccount::SharingBackend *notebookSharingService() const { return m_notebookSharing; }
    ThemeManager *themeManager() const { return m_themeManager; }

    /// The notebook shown in the main window; empty for All Notes.
    QString currentNotebookId() const { return m_currentNotebookId; }
    /// The note shown in the main window; empty for none.
    QString currentNoteId() const { return m_currentNoteId; }
    /// The user is signed in and their group has more than one member.
    bool canShare() const { return m_canShare; }

    /// Stores the id as "lastNotebookId" and emits currentNotebookChanged(), unless it is
    /// current.
    void setCurrentNotebookId(const QString &id);
    /// Stores the id as "lastNoteId" and emits currentNoteChanged(), unless it is current.
    void setCurrentNoteId(const QString &id);

    /**
     * The note windows' table, which the windows install (NoteWindows) and take out again
     * (null) before they go. The entries below hand over to it; without one they open and
     * close nothing.
     */
    void setNoteWindowTable(NoteWindowTable *table);
    NoteWindowTable *noteWindowTable() const { return m_noteWindows; }
    /// Shows the note in its own window, made the first time and raised after; false when
    /// none opened (no such note).
    bool openNoteInWindow(const QString &noteId);
    /// Stores a new empty note in the current notebook and opens it in its own window;
    /// null, with nothing shown, when the note cannot be stored.
    QWidget *openNewNoteWindow();
    /// The ids of the notes open in windows, in the order their windows were opened.
    QStringList openNoteWindowIds() const;
    /// Closes every note window, each saving its note; false when one stayed open (its
    /// text could not be stored and the user kept it).
    bool closeAllNoteWindows();
    /// A note window closed: its note leaves the table.
    void onNoteWindowClosed(const QString &noteId);

    /**
     * Announces that `source` wrote a new body to the note (a note's editor saving, a to-do
     * ticked, a version restored): noteUpdatedExternally(). Every write is announced
     * by the store as well (notesChanged()); this names the writer as an object.
     */
    void emitNoteUpdatedFrom(const QString &noteId, QObject *source);

    /**
     * Has every window showing the note store what was typed into it and is
     * not stored yet (pendingEditsRequested()); they have done so when this
     * returns. A writer other than those windows (a version restore, a to-do
     * tick) calls it before it reads the note to change it, so that its change
     * is made to what the user sees and no typing is written over it later.
     */
    void requestPendingEdits(const QString &noteId);

    /**
     * Asks the account service for the user's group when the access token
     * names one; canShare() follows its answer. Signed out, or in no group,
     * canShare() becomes false at once.
     */
    void refreshCanShare();

    /// True once the program is ending: a window that closes now cannot
    /// stay open, whatever it holds.
    bool isShuttingDown() const { return m_shuttingDown; }

signals:
    void databaseReady();
    void currentNotebookChanged(const QString &notebookId);
    void currentNoteChanged(const QString &noteId);
    /// A writer wrote a new body to the note (emitNoteUpdatedFrom()); receivers that are
    /// the source ignore it.
    void noteUpdatedExternally(const QString &noteId, QObject *source);
    /// initialize() brings an older store up to date: `done` of `total` steps so far.
    void storeUpdateProgress(int done, int total);
    /// The notes changed, as the note repository announced it; after a sync also with no
    /// ids, for the sync states of the notes it pushed.
    void notesChanged(const StoreChange &change);
    void notebooksChanged(const StoreChange &change);
    void canShareChanged(bool canShare);
    void noteDeletedExternally(const QString &noteId);
    /// Receivers showing the note store their typing now; see requestPendingEdits().
    void pendingEditsRequested(const QString &noteId);
    /**
     * The program is ending: at aboutToQuit, and again when this object goes.
     * Windows that save as they close close now, while every service is still
     * alive. isShuttingDown() is true from here on.
     */
    void shuttingDown();

private:
    void connectRepositories();
    void createAccountClient();
    /// The sync engine and the sharing services, over the account client's HTTP client.
    void createSyncServices();
    void restoreCurrentIds();

    /// Reaction to every change of the sign-in state.
    void onAuthStateChanged(ZentAccount::AuthState state);
    /// Relays the note repository's change, then asks for a sync.
    void onNotesChanged(const StoreChange &change);
    /// Sets isShuttingDown() and emits shuttingDown(); at aboutToQuit and again at the end.
    void shutDown();

    /// canShare false at once, and any group answer still under way dropped.
    void turnSharingOff();
    void setCanShare(bool canShare);

    NoteStore *m_store;
    ZentAccount::Client *m_zentAccount = nullptr;
    SyncEngine *m_syncEngine = nullptr;
    ZentAccount::SharingBackend *m_noteSharing = nullptr;
    ZentAccount::SharingBackend *m_notebookSharing = nullptr;
    ThemeManager *m_themeManager = nullptr;
    NoteWindowTable *m_noteWindows = nullptr;
    QString m_currentNotebookId;
    QString m_currentNoteId;
    bool m_canShare = false;
    bool m_shuttingDown = false;

    // Counts the group requests: only the answer to the latest one, arriving
    // while the user is still signed in, may change canShare. A sign-out also
    // counts, so an answer that was under way when it happened is dropped.
    quint64 m_groupRequest = 0;

    bool m_accountStartDeferred = false;
    // Handed to the account client when initialize() creates it.
    std::unique_ptr<ZentAccount::TokenStore> m_tokenStore;

    StoreHook m_welcomeNotesHook;
};
