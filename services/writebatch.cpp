// SPDX-License-Identifier: MIT
#include "services/writebatch.h"

#include "services/serviceslog.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"

#include <QSqlError>

WriteBatch::WriteBatch(NoteStore *store, ChangeOrigin origin)
    : m_database(store->notes()->database())
{
    m_scope.emplace(m_database, origin);
    // Fails when the caller has a transaction open; the writes then join that one.
    m_ownTransaction = m_database->transaction();
}

WriteBatch::~WriteBatch()
{
    // A batch left without commit() keeps its writes, as each write would have alone.
    if (!m_finished)
        commit();
}

bool WriteBatch::commit()
{
    if (m_finished)
        return true;
    m_finished = true;
    m_scope.reset();
    if (m_ownTransaction && !m_database->commit()) {
        m_errorText = m_database->db().lastError().text();
        qCWarning(lcServices).noquote() << "WriteBatch: commit failed:" << m_errorText;
        m_database->rollback();
        return false;
    }
    return true;
}
