// SPDX-License-Identifier: MIT
#include "sync/syncworker.h"

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/writeturns.h"

#include <QThread>

/// What the worker's thread keeps: its store, opened on first use and closed on that
/// thread, and whether to stop.
struct SyncWorker::State
{
    QString databasePath;
    QPointer<NoteRepository> notes;
    QPointer<NotebookRepository> notebooks;
    QPointer<AttachmentRepository> attachments;
    std::atomic<bool> stopping{false};
    std::unique_ptr<NoteStore> store;
    QString openError;
    bool opened = false;
};

bool SyncWorker::Job::keepGoing() const
{
    if (m_stopping && *m_stopping)
        return false;
    NoteRepository *notes = m_store ? m_store->notes() : nullptr;
    WriteTurns::giveWay(
        [notes](int budgetMs) {
            if (notes)
                notes->settleSearchIndex(budgetMs);
        },
        m_stopping);
    return !(m_stopping && *m_stopping);
}

SyncWorker::SyncWorker(NoteRepository *notes, NotebookRepository *notebooks,
                       AttachmentRepository *attachments, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->notes = notes;
    m_state->notebooks = notebooks;
    m_state->attachments = attachments;
    if (notes && notes->database())
        m_state->databasePath = notes->database()->db().databaseName();

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sync"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SyncWorker::~SyncWorker()
{
    m_state->stopping = true;
    // The store is closed on the thread that used it, after the job under way (those still
    // waiting see that they are to stop), and the thread ends there.
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        m_context,
        [state] {
            state->store.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

void SyncWorker::post(std::function<void(Job &)> work)
{
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        m_context,
        [this, state, work = std::move(work)] {
            if (state->stopping)
                return;
            if (!state->opened) {
                state->opened = true;
                // A database in memory cannot be opened a second time: another one would
                // be made.
                auto store = std::make_unique<NoteStore>();
                if (state->databasePath.isEmpty() ||
                    state->databasePath == QLatin1String(":memory:") ||
                    !store->database()->open(state->databasePath)) {
                    state->openError = QStringLiteral("the notes store could not be opened");
                } else {
                    // Its transactions are slices that the window's writes wait for.
                    store->database()->setBackgroundWriter(true);
                    store->createRepositories();
                    // Announced by the window's repositories, once committed, as the change
                    // it was. Queued: this object lives on the window's thread.
                    connect(store->notes(), &NoteRepository::changed, this,
                            [notes = state->notes](const StoreChange &change) {
                                if (notes)
                                    notes->announce(change);
                            });
                    connect(store->notebooks(), &NotebookRepository::changed, this,
                            [notebooks = state->notebooks](const StoreChange &change) {
                                if (notebooks)
                                    notebooks->announce(change);
                            });
                    connect(store->attachments(), &AttachmentRepository::changed, this,
                            [attachments = state->attachments](const StoreChange &change) {
                                if (attachments)
                                    attachments->announce(change);
                            });
                    state->store = std::move(store);
                }
            }
            Job job;
            job.m_store = state->store.get();
            job.m_error = state->openError;
            job.m_stopping = &state->stopping;
            work(job);
        },
        Qt::QueuedConnection);
}

void SyncWorker::deliver(std::function<void()> result)
{
    QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
}
