// SPDX-License-Identifier: MIT
#include "storage/sqlsavepoint.h"

#include <QSqlQuery>

SqlSavepoint::SqlSavepoint(const QSqlDatabase &db, const QString &name) : m_db(db), m_name(name)
{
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
    if (!exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name)) {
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
    QSqlQuery query(m_db);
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
