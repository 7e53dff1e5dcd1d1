// SPDX-License-Identifier: MIT
#include "services/writebatch.h"

#include "services/serviceslog.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"

#include <QSqlError>

WriteBatch::WriteBatch(AppState *state) : m_state(state), m_db(state->notes()->database()->db())
{
    // Fails when the caller has a transaction open; the writes then join that one.
    m_ownTransaction = m_db.transaction();
    m_notesBlocked = m_state->notes()->blockSignals(true);
    m_notebooksBlocked = m_state->notebooks()->blockSignals(true);
    m_attachmentsBlocked = m_state->attachments()->blockSignals(true);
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
    m_state->notes()->blockSignals(m_notesBlocked);
    m_state->notebooks()->blockSignals(m_notebooksBlocked);
    m_state->attachments()->blockSignals(m_attachmentsBlocked);
    if (!kept)
        return;
    if (m_notebooksWritten)
        m_state->notebooks()->emitNotebooksChanged();
    if (m_notesWritten)
        m_state->notes()->emitNotesChanged();
    if (m_attachmentsWritten)
        m_state->attachments()->emitAttachmentsChanged();
}
