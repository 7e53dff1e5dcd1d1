// SPDX-License-Identifier: MIT
#include "storage/backgroundlist.h"

#include "storage/noterepository.h"
#include "storage/notesummaryreader.h"

#include <atomic>

// State shared by the owner's thread and the pool thread. Only `cancelled` is read by both while
// the read runs, hence the atomic. The other fields are filled on one side before the queued call
// to answer() hands the job over.
struct BackgroundList::Job
{
    QString notebookId;
    bool withCounts = false;
    std::atomic<bool> cancelled{false};
    // False sends the read to the store's own connection in answer(). This happens when there is
    // no second connection, or when it cannot be opened.
    bool readable = true;
    std::vector<qint64> rowIds;
    NoteCounts counts;
    qint64 readMs = 0;
};

BackgroundList::BackgroundList(const NoteRepository *notes, QObject *parent)
    : QObject(parent), m_notes(notes), m_source(ReadConnection::sourceOf(notes->database()))
{
    // With a single thread, reads run one at a time in start order. A replaced read that has
    // already begun runs to its end, but its answer is dropped.
    m_pool.setMaxThreadCount(1);
}

BackgroundList::~BackgroundList()
{
    // Setting the flag first keeps a queued task from starting. waitForDone() then lets a running
    // task finish before the members it uses go away.
    cancel();
    m_pool.waitForDone();
}

void BackgroundList::start(const QString &notebookId)
{
    cancel();
    auto job = std::make_shared<Job>();
    job->notebookId = notebookId;
    job->withCounts = m_readsCounts;
    m_job = job;
    if (m_source.path.isEmpty()) {
        // No second connection to this store: read here, answered as from the thread.
        job->readable = false;
        QMetaObject::invokeMethod(
            this, [this, job] { answer(job); }, Qt::QueuedConnection);
        return;
    }
    const ReadConnection::Source source = m_source;
    // The task holds its own reference to the job, so the job outlives cancel() resetting m_job.
    m_pool.start([this, job, source] {
        if (job->cancelled)
            return;
        QElapsedTimer took;
        took.start();
        {
            ReadConnection connection(source);
            if (!connection.isOpen()) {
                job->readable = false;
            } else {
                job->rowIds = NoteSummaryReader::listRowIdsOn(
                    connection.handle(), connection.isUtf8(),
                    job->notebookId.isEmpty() ? QString() : job->notebookId);
                if (job->withCounts && !job->cancelled)
                    job->counts = NoteCounts::readOn(connection.handle(), connection.isUtf8());
            }
        }
        // The measured time also covers opening and closing the connection, since the scope above
        // has already ended.
        job->readMs = took.elapsed();
        if (!job->cancelled)
            QMetaObject::invokeMethod(
                this, [this, job] { answer(job); }, Qt::QueuedConnection);
    });
}

void BackgroundList::cancel()
{
    // The flag must be set before the reset, because the pool task still holds the job and can
    // only learn of the cancellation through it.
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
}

void BackgroundList::answer(const std::shared_ptr<Job> &job)
{
    // An answer from an older start() no longer matches m_job and is dropped.
    if (job != m_job || job->cancelled)
        return;
    // m_job is cleared before the signals, so isRunning() is false in their slots and a start()
    // called from a slot is not undone.
    m_job.reset();
    if (!job->readable) {
        QElapsedTimer took;
        took.start();
        job->rowIds = job->notebookId.isEmpty() ? m_notes->rowIds()
                                                : m_notes->rowIdsByNotebook(job->notebookId);
        if (job->withCounts)
            job->counts = m_notes->counts();
        job->readMs = took.elapsed();
    }
    if (job->withCounts)
        emit countsRead(job->counts);
    emit finished(job->notebookId, job->rowIds, job->readMs);
}
