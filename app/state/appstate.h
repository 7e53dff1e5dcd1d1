// SPDX-License-Identifier: MIT
#pragma once

#include <ZentAccount/authstate.h>

#include <QObject>
#include <QString>

#include <memory>

class AttachmentRepository;
class Database;
class NotebookRepository;
class NoteRepository;
class PreferencesRepository;
class SnapshotRepository;
class ThemeManager;

namespace ZentAccount {
class Client;
class TokenStore;
} // namespace ZentAccount

/**
 * The one object that owns the program's services and that every window
 * receives: the database and its five repositories, the theme manager and the
 * account client. It relays the storage change signals, deletes a purged
 * note's attachments, remembers the notebook and note shown in the main
 * window, and follows the sign-in state to know whether sharing is possible.
 *
 * Everything runs on the GUI thread. The relays are direct connections, so a
 * repository's change signal has reached every receiver of the relayed signal
 * before the repository call returns.
 */
class AppState : public QObject
{
    Q_OBJECT

public:
    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    /**
     * Opens and migrates the database, then builds the repositories, applies
     * the saved theme, creates and starts the account client, restores the
     * current notebook and note, inserts the welcome notes on the first run
     * and emits databaseReady(). False only when the database cannot be opened
     * or migrated; nothing but the database object exists then.
     */
    bool initialize();

    /**
     * Keeps the account tokens in `store` instead of the system keychain.
     * Takes effect only when called before initialize(); tests use it.
     */
    void setTokenStore(std::unique_ptr<ZentAccount::TokenStore> store);

    // The services, owned by this object; null before a successful initialize().
    NoteRepository *notes() const { return m_notes; }
    NotebookRepository *notebooks() const { return m_notebooks; }
    PreferencesRepository *preferences() const { return m_preferences; }
    SnapshotRepository *snapshots() const { return m_snapshots; }
    AttachmentRepository *attachments() const { return m_attachments; }
    ZentAccount::Client *zentAccount() const { return m_zentAccount; }
    ThemeManager *themeManager() const { return m_themeManager; }

    /// The notebook shown in the main window; empty for All Notes.
    QString currentNotebookId() const { return m_currentNotebookId; }
    /// The note shown in the main window; empty for none.
    QString currentNoteId() const { return m_currentNoteId; }
    /// The user is signed in and their group has more than one member.
    bool canShare() const { return m_canShare; }

    /// Stores the id as "lastNotebookId" and emits currentNotebookChanged(), unless it is current.
    void setCurrentNotebookId(const QString &id);
    /// Stores the id as "lastNoteId" and emits currentNoteChanged(), unless it is current.
    void setCurrentNoteId(const QString &id);

    /**
     * Announces that a writer other than the main window's editor changed a
     * note's body; receivers that are `source` ignore the announcement.
     */
    void emitNoteUpdatedFrom(const QString &noteId, QObject *source);

    /**
     * Asks the account service for the user's group when the access token
     * names one; canShare() follows its answer. Signed out, or in no group,
     * canShare() becomes false at once.
     */
    void refreshCanShare();

signals:
    void databaseReady();
    void currentNotebookChanged(const QString &notebookId);
    void currentNoteChanged(const QString &noteId);
    void notesChanged();
    void notebooksChanged();
    void canShareChanged(bool canShare);
    void noteUpdatedExternally(const QString &noteId, QObject *source);
    void noteDeletedExternally(const QString &noteId);

private:
    void connectRepositories();
    void createAccountClient();
    void restoreCurrentIds();

    /// Reaction to every change of the sign-in state.
    void onAuthStateChanged(ZentAccount::AuthState state);
    /// Reaction to every change of the notes, after the relay of notesChanged.
    void onNotesMutated();
    /// Runs while the services still exist, before the application object goes.
    void onAboutToQuit();

    /// canShare false at once, and any group answer still under way dropped.
    void turnSharingOff();
    void setCanShare(bool canShare);

    Database *m_database = nullptr;
    NoteRepository *m_notes = nullptr;
    NotebookRepository *m_notebooks = nullptr;
    PreferencesRepository *m_preferences = nullptr;
    SnapshotRepository *m_snapshots = nullptr;
    AttachmentRepository *m_attachments = nullptr;
    ZentAccount::Client *m_zentAccount = nullptr;
    ThemeManager *m_themeManager = nullptr;
    QString m_currentNotebookId;
    QString m_currentNoteId;
    bool m_canShare = false;

    // Counts the group requests: only the answer to the latest one, arriving
    // while the user is still signed in, may change canShare. A sign-out also
    // counts, so an answer that was under way when it happened is dropped.
    quint64 m_groupRequest = 0;

    // Handed to the account client when initialize() creates it.
    std::unique_ptr<ZentAccount::TokenStore> m_tokenStore;
};
