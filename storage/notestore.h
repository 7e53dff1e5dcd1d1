// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class AttachmentRepository;
class Database;
class NotebookRepository;
class NoteRepository;
class PreferencesRepository;
class SnapshotRepository;

/**
 * The store of the notes as the services see it: one database connection and the five
 * repositories that write through it. It owns them all; the repositories exist once
 * createRepositories() has run over the opened database, and are null before.
 *
 * Everything in it belongs to the thread it was made on.
 */
class NoteStore : public QObject
{
    Q_OBJECT

public:
    /// Makes the database object, not yet opened.
    explicit NoteStore(QObject *parent = nullptr);
    ~NoteStore() override;

    Database *database() const { return m_database; }

    /// Builds the repositories over database(), which must be open and migrated; once.
    void createRepositories();
    /// Whether the repositories are there to be used.
    bool isOpen() const { return m_notes != nullptr; }

    NoteRepository *notes() const { return m_notes; }
    NotebookRepository *notebooks() const { return m_notebooks; }
    PreferencesRepository *preferences() const { return m_preferences; }
    SnapshotRepository *snapshots() const { return m_snapshots; }
    AttachmentRepository *attachments() const { return m_attachments; }

private:
    Database *m_database;
    NoteRepository *m_notes = nullptr;
    NotebookRepository *m_notebooks = nullptr;
    PreferencesRepository *m_preferences = nullptr;
    SnapshotRepository *m_snapshots = nullptr;
    AttachmentRepository *m_attachments = nullptr;
};
