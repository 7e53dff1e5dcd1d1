// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class AttachmentRepository;
class NoteRepository;
class NotebookRepository;
class NoteStore;

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

/**
 * Where a sync reads, parses and stores what it sends and receives: a thread of its own
 * with a connection of its own to the database file of the repositories it was given, so
 * that no reply, however large, holds the window's thread. One job at a time, in the order
 * they were given.
 *
 * Every change a job commits is announced by the given repositories (their changed()
 * signals, on this object's thread) as the change it was, the sync's, before the job's
 * result arrives; the windows follow a pull as it is stored. A job's result comes back on
 * this object's thread, and not at all once this object is gone.
 *
 * Destroying this object asks the job under way to stop (SyncJob::keepGoing()) and waits
 * for it: a job stops between two of its transactions, never inside one.
 */
class SyncWorker : public QObject
{
    Q_OBJECT

public:
    /// What a job works with, on the worker's thread.
    class Job
    {
    public:
        /// The worker's own store; null when it could not be opened (error()).
        NoteStore *store() const { return m_store; }
        QString error() const { return m_error; }
        /**
         * Between two transactions of a long job: gives way to the other writers of the
         * store as WriteTurns::giveWay() tells. False when the job is to stop.
         */
        bool keepGoing() const;

    private:
        friend class SyncWorker;
        NoteStore *m_store = nullptr;
        QString m_error;
        const std::atomic<bool> *m_stopping = nullptr;
    };

    /// The repositories whose database file the jobs work on, and which announce their
    /// changes; borrowed.
    SyncWorker(NoteRepository *notes, NotebookRepository *notebooks,
               AttachmentRepository *attachments, QObject *parent = nullptr);
    ~SyncWorker() override;

    /// Runs `job` on the worker's thread, then `done` with its result on this one.
    template<typename Result>
    void run(std::function<Result(Job &)> job, std::function<void(Result)> done)
    {
        post([this, job = std::move(job), done = std::move(done)](Job &context) {
            auto result = std::make_shared<Result>(job(context));
            deliver([done, result] { done(std::move(*result)); });
        });
    }

private:
    struct State;
    void post(std::function<void(Job &)> work);
    /// Runs `result` on this object's thread.
    void deliver(std::function<void()> result);

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; ///< lives on m_thread
    std::shared_ptr<State> m_state;
};
