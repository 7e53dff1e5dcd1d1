// SPDX-License-Identifier: MIT
#include "services/importrun.h"

#include "storage/notestore.h"

#include <QThread>

bool ImportRun::hasStore(const NoteStore *store)
{
    if (store && store->notes() && store->notebooks() && store->attachments())
        return true;
    fail(QStringLiteral("The notes store is not open"));
    return false;
}

bool ImportRun::stopRequested()
{
    if (!m_result.stopped && QThread::currentThread()->isInterruptionRequested())
        m_result.stopped = true;
    return m_result.stopped;
}
