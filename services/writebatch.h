// SPDX-License-Identifier: MIT
#pragma once

#include "storage/storechange.h"

#include <QString>

#include <optional>

class Database;
class NoteStore;

/**
 * Makes the writes of an import or restore between its construction and commit() one
 * database transaction, the changes of `origin` (ChangeScope): the repositories announce
 * them once it has committed, one change per repository instead of one per record, and
 * nothing of a batch that was undone. Listeners thus see every change, a few hundred
 * records at a time.
 *
 * No events may be processed while a batch is open (report progress before or after it):
 * a write of another part of the program would join the transaction. When a transaction
 * is already open on the connection, the batch joins it and the outer transaction decides.
 */
class WriteBatch
{
public:
    WriteBatch(NoteStore *store, ChangeOrigin origin);
    ~WriteBatch();

    WriteBatch(const WriteBatch &) = delete;
    WriteBatch &operator=(const WriteBatch &) = delete;

    /**
     * Commits the transaction, which announces its changes. False when the commit failed:
     * everything written in the batch is then undone and nothing is announced.
     */
    bool commit();
    /// Why commit() failed, as the database said it; empty when it did not.
    QString errorText() const { return m_errorText; }

private:
    Database *m_database;
    std::optional<ChangeScope> m_scope;
    bool m_ownTransaction = false;
    bool m_finished = false;
    QString m_errorText;
};
