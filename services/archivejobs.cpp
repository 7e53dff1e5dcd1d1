// SPDX-License-Identifier: MIT
#include "services/archivejobs.h"

ArchiveJobs::ArchiveJobs(QObject *parent) : QObject(parent) {}

ArchiveJobs::~ArchiveJobs()
{
    stopAndWait();
}

void ArchiveJobs::track(ArchiveWorker *worker, Kind kind)
{
    if (!worker)
        return;
    for (Tracked &tracked : m_tracked) {
        if (tracked.worker == worker) {
            tracked.kind = kind;
            return;
        }
    }
    m_tracked.append({worker, kind});
    connect(worker, &ArchiveWorker::started, this, &ArchiveJobs::runningChanged);
    connect(worker, &ArchiveWorker::finished, this, &ArchiveJobs::runningChanged);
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
    return Kind::Import;
}

void ArchiveJobs::stopAll()
{
    for (ArchiveWorker *worker : running())
        worker->requestStop();
}

void ArchiveJobs::stopAndWait()
{
    const QList<ArchiveWorker *> workers = running();
    for (ArchiveWorker *worker : workers)
        worker->requestStop();
    for (ArchiveWorker *worker : workers)
        worker->waitForEnd();
}

QString ArchiveJobs::describeRunning(Kind kind, const ArchiveWorker::Progress &progress)
{
    switch (kind) {
    case Kind::Import:
        if (progress.total > 0) {
            return tr("An import is running: note %L1 of %L2.")
                .arg(progress.current)
                .arg(progress.total);
        }
        return tr("An import is running.");
    case Kind::Restore:
        return tr("A backup is being restored.");
    case Kind::Backup:
        return tr("A backup is being written.");
    }
    return QString();
}

QString ArchiveJobs::describeOutcome(Kind kind, const ImportResult &result)
{
    switch (kind) {
    case Kind::Import:
        if (result.stopped) {
            return tr("Imported %L1 of %L2 notes; the import was stopped.")
                .arg(result.imported)
                .arg(result.total);
        }
        if (!result.error.isEmpty() && result.imported == 0)
            return tr("The import failed: %1").arg(result.error);
        if (result.errors > 0) {
            return tr("Imported %L1 notes; %L2 could not be imported.")
                .arg(result.imported)
                .arg(result.errors);
        }
        return tr("Imported %L1 notes.").arg(result.imported);
    case Kind::Restore:
        if (result.stopped) {
            return tr("Restored %L1 notebooks and notes; the restore was stopped. Restoring the "
                      "same backup again brings in the rest.")
                .arg(result.imported);
        }
        if (!result.error.isEmpty())
            return tr("The restore failed: %1").arg(result.error);
        if (result.errors > 0) {
            return tr("Restored %L1 notebooks and notes; %L2 records and files could not be "
                      "restored.")
                .arg(result.imported)
                .arg(result.errors);
        }
        return tr("Restored %L1 notebooks and notes.").arg(result.imported);
    case Kind::Backup:
        if (result.stopped)
            return tr("The backup was stopped; no backup was saved.");
        if (result.errors != 0 || !result.error.isEmpty())
            return tr("The backup failed: %1").arg(result.error);
        return tr("Backup saved: %1 notes").arg(result.imported);
    }
    return QString();
}
