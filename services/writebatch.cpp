// SPDX-License-Identifier: MIT
#include "services/writebatch.h"

#include "services/serviceslog.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"

#include <QSqlError>

WriteBatch::WriteBatch(NoteStore *store) : m_store(store), m_db(store->notes()->database()->db())
{
    // Fails when the caller has a transaction open; the writes then join that one.
    m_ownTransaction = m_db.transaction();
    m_notesBlocked = m_store->notes()->blockSignals(true);
    m_notebooksBlocked = m_store->notebooks()->blockSignals(true);
    m_attachmentsBlocked = m_store->attachments()->blockSignals(true);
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
    bool kept = true;
    if (m_ownTransaction && !m_db.commit()) {
        qCWarning(lcServices).noquote() << "WriteBatch: commit failed:" << m_db.lastError().text();
        m_db.rollback();
        kept = false;
    }
    finish(kept);
    return kept;
}

void WriteBatch::finish(bool kept)
{
    m_finished = true;
    m_store->notes()->blockSignals(m_notesBlocked);
    m_store->notebooks()->blockSignals(m_notebooksBlocked);
    m_store->attachments()->blockSignals(m_attachmentsBlocked);
    if (!kept)
        return;
    if (m_notebooksWritten)
        m_store->notebooks()->emitNotebooksChanged();
    if (m_notesWritten)
        m_store->notes()->emitNotesChanged();
    if (m_attachmentsWritten)
        m_store->attachments()->emitAttachmentsChanged();
}
