// SPDX-License-Identifier: MIT
#include "services/archivejobs.h"

ArchiveJobs::ArchiveJobs(QObject *parent) : QObject(parent) {}

ArchiveJobs::~ArchiveJobs()
{
    // Blocks until every running worker has ended, so no job is still running once the registry is
    // gone.
    stopAndWait();
}

void ArchiveJobs::track(ArchiveWorker *worker, Kind kind)
{
    if (!worker)
        return;
    // A worker already tracked only takes the new kind; connecting it again would emit
    // runningChanged twice for each event.
    for (Tracked &tracked : m_tracked) {
        if (tracked.worker == worker) {
            tracked.kind = kind;
            return;
        }
    }
    m_tracked.append({worker, kind});
    connect(worker, &ArchiveWorker::started, this, &ArchiveJobs::runningChanged);
    connect(worker, &ArchiveWorker::finished, this, &ArchiveJobs::runningChanged);
    // The lambda does not capture which worker died, so it drops every entry whose pointer has
    // gone null.
    connect(worker, &QObject::destroyed, this, [this] {
        m_tracked.removeIf([](const Tracked &tracked) { return tracked.worker.isNull(); });
        emit runningChanged();
    });
}

QList<ArchiveWorker *> ArchiveJobs::running() const
{
    QList<ArchiveWorker *> workers;
    for (const Tracked &tracked : m_tracked) {
        if (tracked.worker && tracked.worker->isRunning())
            workers.append(tracked.worker);
    }
    return workers;
}

ArchiveJobs::Kind ArchiveJobs::kindOf(const ArchiveWorker *worker) const
{
    for (const Tracked &tracked : m_tracked) {
        if (tracked.worker == worker)
            return tracked.kind;
    }
    // Untracked workers fall back to Import, so this result alone does not tell them apart from
    // real imports.
    return Kind::Import;
}

void ArchiveJobs::stopAll()
{
    for (ArchiveWorker *worker : running())
        worker->requestStop();
}

void ArchiveJobs::stopAndWait()
{
    // The list is taken once, so the waits cover exactly the workers asked to stop, and all are
    // asked before any wait so they wind down together.
    const QList<ArchiveWorker *> workers = running();
    for (ArchiveWorker *worker : workers)
        worker->requestStop();
    for (ArchiveWorker *worker : workers)
        worker->waitForEnd();
}
