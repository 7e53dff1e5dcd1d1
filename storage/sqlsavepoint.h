// SPDX-License-Identifier: MIT
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class Database;

/**
 * Makes several statements one unit: begins an SQLite savepoint, and rolls back to it
 * when the object goes without release(). Savepoints nest, so a repository write stays
 * whole on its own and also joins a transaction that its caller began on the same
 * connection (a sync batch); the outer transaction then decides the commit.
 *
 * Made on a Database, a unit that is the outermost one takes the write lock at its start
 * (a transaction begun IMMEDIATE, committed by release()), waiting for another writer as the
 * busy handler allows. A unit that read first would take it only at its first write, and
 * SQLite refuses that at once, without waiting, whenever another connection holds the lock
 * or wrote since the reads. In a transaction that is the unit of its writes
 * (Database::makeTransactionTheUnit()) it begins no savepoint: it joins the transaction, and
 * a unit that goes without release() marks that transaction failed.
 */
class SqlSavepoint
{
public:
    SqlSavepoint(const QSqlDatabase &db, const QString &name);
    SqlSavepoint(Database *database, const QString &name);
    ~SqlSavepoint();

    SqlSavepoint(const SqlSavepoint &) = delete;
    SqlSavepoint &operator=(const SqlSavepoint &) = delete;

    /// Whether the savepoint began.
    bool isActive() const { return m_active; }

    /// Keeps the work (commits it when no outer transaction is open).
    bool release();

    /// Undoes the work now; also what the destructor does without release().
    void rollback();

    QSqlError lastError() const { return m_error; }

private:
    bool exec(const QString &statement);

    QSqlDatabase m_db;
    Database *m_joined = nullptr; ///< the database whose transaction it joined, savepoint-free
    QString m_name;
    QSqlError m_error;
    bool m_active = false;
    bool m_ownsTransaction = false; ///< began as the outermost unit, with BEGIN IMMEDIATE
};
