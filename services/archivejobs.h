// SPDX-License-Identifier: MIT
#pragma once

#include "services/archiveworker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

/**
 * The archive jobs of the whole program (imports, restores, backups), each on
 * its ArchiveWorker, so that whatever ends the program or closes a window can
 * see what still runs and deal with it first: wait for it, or stop it after the
 * batch it is writing (ArchiveWorker::requestStop). The application owns the
 * one registry and hands it to the windows that start jobs; a window tracks its
 * worker once, when it makes it, and the worker counts as long as it runs.
 *
 * It keeps what the jobs are and how far they got; the windows word them
 * (ArchiveJobTexts).
 */
class ArchiveJobs : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        Import,
        Restore,
        Backup,
    };

    explicit ArchiveJobs(QObject *parent = nullptr);
    /// Stops the jobs still running and waits for them (stopAndWait()).
    ~ArchiveJobs() override;

    /// From now on the worker's jobs count among the running ones while they run, as
    /// jobs of `kind` (a worker tracked again takes the new kind: a window that runs jobs
    /// of two kinds on one worker tracks it before each). The worker stays its owner's;
    /// one it destroys is forgotten.
    void track(ArchiveWorker *worker, Kind kind);

    /// The workers running a job now, in the order they were tracked.
    QList<ArchiveWorker *> running() const;
    bool isBusy() const { return !running().isEmpty(); }
    /// The kind `worker` was tracked as; Import for a worker never tracked.
    Kind kindOf(const ArchiveWorker *worker) const;

    /// Asks every job running to stop after the batch it is writing.
    void stopAll();
    /**
     * Stops every job running and blocks until each has ended: for the end of the
     * program, when no window is left to wait with.
     */
    void stopAndWait();

signals:
    /// A job started or ended.
    void runningChanged();

private:
    struct Tracked
    {
        QPointer<ArchiveWorker> worker;
        Kind kind = Kind::Import;
    };
    QList<Tracked> m_tracked;
};
