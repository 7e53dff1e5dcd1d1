// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlDatabase>

class NoteStore;

/**
 * Makes the writes of an import or restore between its construction and
 * commit() one database transaction, and announces them with one change
 * signal per repository instead of one per record: while the batch is open the
 * note, notebook and attachment repositories' signals are blocked, and
 * commit() (or the destructor, for writes that were kept) emits notesChanged,
 * notebooksChanged and attachmentsChanged once for each repository that was
 * written. Listeners thus see every change, a few hundred records at a time.
 *
 * No events may be processed while a batch is open (report progress before or
 * after it): a write of another part of the program would join the
 * transaction. When a transaction is already open on the connection, the batch
 * joins it and the outer transaction decides.
 */
class WriteBatch
{
public:
    explicit WriteBatch(NoteStore *store);
    ~WriteBatch();

    WriteBatch(const WriteBatch &) = delete;
    WriteBatch &operator=(const WriteBatch &) = delete;

    /// Call after each successful write, so that its repository's signal is emitted.
    void noteWritten() { m_notesWritten = true; }
    void notebookWritten() { m_notebooksWritten = true; }
    void attachmentWritten() { m_attachmentsWritten = true; }

    /**
     * Commits the transaction and emits the change signals. False when the commit
     * failed: everything written in the batch is then undone and nothing is emitted.
     */
    bool commit();

private:
    void finish(bool kept);

    NoteStore *m_store;
    QSqlDatabase m_db;
    bool m_ownTransaction = false;
    bool m_finished = false;
    bool m_notesWritten = false;
    bool m_notebooksWritten = false;
    bool m_attachmentsWritten = false;
    bool m_notesBlocked = false;
    bool m_notebooksBlocked = false;
    bool m_attachmentsBlocked = false;
};
