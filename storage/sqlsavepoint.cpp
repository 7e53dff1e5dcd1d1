// SPDX-License-Identifier: MIT
#include "storage/sqlsavepoint.h"

#include "storage/database.h"

#include <QSqlQuery>

namespace {

// SQLite's result codes for a lock it could not get.
bool isLockRefusal(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */ || (code & 0xff) == 5 ||
           (code & 0xff) == 6;
}

} // namespace

SqlSavepoint::SqlSavepoint(const QSqlDatabase &db, const QString &name) : m_db(db), m_name(name)
{
    m_active = exec(QStringLiteral("SAVEPOINT ") + m_name);
}

SqlSavepoint::SqlSavepoint(Database *database, const QString &name)
    : m_db(database->db()), m_name(name)
{
    if (database->isTransactionTheUnit()) {
        m_joined = database;
        m_active = true;
        return;
    }
    if (!database->isInTransaction()) {
        database->prepareWrite();
        if (exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            m_active = true;
            m_ownsTransaction = true;
            return;
        }
        // No lock within the wait: the unit cannot begin. Any other refusal means a
        // transaction is open that this connection's state did not show: a savepoint joins it.
        if (isLockRefusal(m_error))
            return;
    }
    m_active = exec(QStringLiteral("SAVEPOINT ") + m_name);
}

SqlSavepoint::~SqlSavepoint()
{
    rollback();
}

bool SqlSavepoint::release()
{
    if (!m_active)
        return false;
    if (m_joined) {
        m_active = false;
        return true;
    }
    if (!exec(m_ownsTransaction ? QStringLiteral("COMMIT")
                                : QStringLiteral("RELEASE SAVEPOINT ") + m_name)) {
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void SqlSavepoint::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_joined) {
        // Its statements cannot be undone apart from the transaction's.
        m_joined->markTransactionFailed();
        return;
    }
    QSqlQuery query(m_db);
    if (m_ownsTransaction) {
        // Also when SQLite ended the transaction itself: then this fails, harmlessly.
        query.exec(QStringLiteral("ROLLBACK"));
        return;
    }
    // Rolling back keeps the savepoint open; releasing it then ends it with nothing in it.
    query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    query.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

bool SqlSavepoint::exec(const QString &statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    m_error = query.lastError();
    return false;
}
