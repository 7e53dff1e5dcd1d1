// SPDX-License-Identifier: MIT
#include "storage/notestore.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/preferencesrepository.h"
#include "storage/snapshotrepository.h"

// Makes the store's database object at construction, then the five repositories over it on the
// first createRepositories() call; each is handed the store as its parent.
NoteStore::NoteStore(QObject *parent) : QObject(parent), m_database(new Database(this)) {}

NoteStore::~NoteStore() = default;

void NoteStore::createRepositories()
{
    // All five repositories are made together, so m_notes alone tells whether they exist, and a
    // second call keeps the first set.
    if (m_notes)
        return;
    m_notes = new NoteRepository(m_database, this);
    m_notebooks = new NotebookRepository(m_database, this);
    m_preferences = new PreferencesRepository(m_database, this);
    m_snapshots = new SnapshotRepository(m_database, this);
    m_attachments = new AttachmentRepository(m_database, this);
}
