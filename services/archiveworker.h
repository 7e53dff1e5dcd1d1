// SPDX-License-Identifier: MIT
#pragma once

#include "services/importtypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NoteStore;

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

/**
 * Runs an import, backup or restore on a thread of its own, over a connection of its own to
 * the database file of the store it was given: the window that starts it stays responsive,
 * and what that window writes meanwhile never joins the job's transactions. One job at a
 * time.
 *
 * The job's progress comes back as progress() and its result as finished(), both on this
 * object's thread. Every batch the job commits is announced by the given store's
 * repositories (their changed() signals, on that store's thread) as the change the job made,
 * with its origin (an import, a restore), once per batch and never for a batch that was
 * undone; the windows show what was imported as the job goes.
 *
 * A job is never cut off: each of its batches is stored whole or not at all. A job asked to
 * stop (requestStop) ends after the batch it is writing, and its result says it was stopped.
 * This object, if destroyed while a job runs, waits for the job to end.
 */
class ArchiveWorker : public QObject
{
    Q_OBJECT

public:
    /// The work: it writes through `store` (the worker's own) and reports through `progress`.
    using Job =
        std::function<ImportResult(NoteStore *store, const ImportProgressCallback &progress)>;

    /// `store` is borrowed: the store whose database file the jobs work on.
    explicit ArchiveWorker(NoteStore *store, QObject *parent = nullptr);
    ~ArchiveWorker() override;

    /// Starts the job; false, and nothing started, while another one runs.
    bool start(Job job);
    /// From start() until just before finished() is emitted.
    bool isRunning() const { return m_thread != nullptr; }

    /**
     * Asks the job running to stop after the batch it is writing (ImportRun::stopRequested);
     * finished() follows as always, once it has. Nothing when no job runs.
     */
    void requestStop();
    /// A stop was asked for the job running now.
    bool isStopping() const { return m_thread != nullptr && m_stopRequested; }
    /**
     * Blocks until the job running has ended, for the end of the program when no event
     * loop runs any more: the batches it commits meanwhile are not announced, and
     * finished() comes only if the event loop runs again.
     */
    void waitForEnd();

    /// A progress report of the job, as ImportProgressCallback describes it.
    struct Progress
    {
        int current = 0;
        int total = 0;
        QString message;
    };
    /// The last report of the job running (or of the last one); all zero before any.
    Progress lastProgress() const { return m_lastProgress; }

    /// What the job running (or the last one) has stored: the notes and the notebooks of its
    /// batches that committed, as they were announced. A job stopped now keeps these, and the
    /// batch it is storing, if any.
    struct Stored
    {
        int notes = 0;
        int notebooks = 0;
    };
    Stored stored() const { return m_stored; }

signals:
    /// A job has started.
    void started();
    /// The job's progress report, as ImportProgressCallback describes it.
    void progress(int current, int total, const QString &message);
    /// A batch of the job has committed and been announced: stored() has grown.
    void batchStored();
    /// The job has ended; every batch it committed has been announced before.
    void finished(const ImportResult &result);

private:
    /// On the worker thread: opens the connection, runs the job, closes the connection.
    void runOnWorker(const Job &job, ImportResult *result);
    /// Back on this object's thread once the worker thread has ended.
    void onThreadFinished();

    QPointer<NoteStore> m_store;
    /// The database file of m_store, read when the job starts.
    QString m_databasePath;
    QThread *m_thread = nullptr;
    bool m_stopRequested = false;
    Progress m_lastProgress;
    Stored m_stored;
    std::shared_ptr<ImportResult> m_result;
};
