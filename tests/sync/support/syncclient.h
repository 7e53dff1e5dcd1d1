// SPDX-License-Identifier: MIT
#pragma once

#include "storage/attachment.h"
#include "storage/note.h"
#include "storage/notebook.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace ZentAccount {
class ApiClient;
class TokenManager;
} // namespace ZentAccount

namespace SyncFake {
class FakeSyncService;
}

class AttachmentRepository;
class Database;
class NoteRepository;
class NotebookRepository;
class PreferencesRepository;
class SyncEngine;

namespace SyncTest {

/**
 * One device of a user, as the application would set it up: a data directory of its own
 * with a migrated database and the repositories, a token store in memory holding a token
 * of the fake service, the account library's HTTP client pointed at the service, and a
 * sync engine.
 *
 * Attachment files live under the data directory named by NOTES_DATA_DIR, which is one
 * per process: activate() points it at this client, and sync() does so before it runs.
 * Clients of one test therefore sync one after the other, and a test with several turns
 * off the syncs an engine starts by itself (syncOnlyWhenAsked()).
 */
class SyncClient
{
public:
    SyncClient(SyncFake::FakeSyncService &service, const QString &accountId);
    /// The same for a service reached at `serviceUrl` that accepts `token` (one running on
    /// a thread of its own, say).
    SyncClient(const QUrl &serviceUrl, const QString &token, const QString &accountId);
    ~SyncClient();

    SyncClient(const SyncClient &) = delete;
    SyncClient &operator=(const SyncClient &) = delete;

    bool isReady() const { return m_ready; }
    QString dataDir() const { return m_dir.path(); }
    QString accountId() const { return m_accountId; }
    QString token() const { return m_token; }

    Database *database() const { return m_database; }
    NoteRepository *notes() const { return m_notes; }
    NotebookRepository *notebooks() const { return m_notebooks; }
    AttachmentRepository *attachments() const { return m_attachments; }
    PreferencesRepository *preferences() const { return m_preferences; }
    ZentAccount::TokenManager *tokenManager() const { return m_tokenManager; }
    ZentAccount::ApiClient *api() const { return m_api; }
    SyncEngine *engine() const { return m_engine; }

    /// Points NOTES_DATA_DIR at this client's data directory.
    void activate() const;

    /**
     * Turns off the syncs the engine starts by itself (a while after a conflict copy, say), as
     * the user's "auto_sync" preference does: one that began while another client's folder
     * is named in NOTES_DATA_DIR would look for this client's attachment files there. True
     * when the preference is stored.
     */
    bool syncOnlyWhenAsked();

    /// Runs a sync, and any further one it asks for, to its end; true when the engine then
    /// reports "Synced".
    bool sync(int timeoutMs = 20000);
    /// Waits until no sync runs; false on time-out.
    bool waitUntilIdle(int timeoutMs = 20000) const;

    /// Destroys the engine at once (as a crash or quit between two requests would).
    void destroyEngine();
    /// A new engine over the same store and client.
    SyncEngine *recreateEngine();

    // Local changes, made the way the application makes them.
    /// A new note (pending) holding one line of text.
    Note createNote(const QString &text, const QString &notebookId = QString());
    /// The note save rule: new body, times now, version + 1, pending.
    bool editNote(const QString &noteId, const QString &text);
    Notebook createNotebook(const QString &name);
    /// A new attachment record (pending) with its file.
    Attachment attachFile(const QString &noteId, const QByteArray &bytes, const QString &fileName,
                          const QString &mimeType);
    /// The bytes of an attachment file of this client.
    QByteArray fileOf(const QString &attachmentId) const;

    /// The Delta JSON body of one line of text.
    static QString bodyOf(const QString &text);

private:
    QTemporaryDir m_dir;
    QString m_accountId;
    QString m_token;
    std::unique_ptr<QObject> m_owner;
    Database *m_database = nullptr;
    NoteRepository *m_notes = nullptr;
    NotebookRepository *m_notebooks = nullptr;
    AttachmentRepository *m_attachments = nullptr;
    PreferencesRepository *m_preferences = nullptr;
    ZentAccount::TokenManager *m_tokenManager = nullptr;
    ZentAccount::ApiClient *m_api = nullptr;
    SyncEngine *m_engine = nullptr;
    bool m_ready = false;
};

} // namespace SyncTest
