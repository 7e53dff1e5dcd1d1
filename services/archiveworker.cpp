// SPDX-License-Identifier: MIT
#include "services/archiveworker.h"

#include "services/importrun.h"
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"

#include <QThread>

ArchiveWorker::ArchiveWorker(NoteStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    // Kept on this object's thread, where the reports arrive in order.
    connect(this, &ArchiveWorker::progress, this,
            [this](int current, int total, const QString &message) {
                m_lastProgress = {current, total, message};
            });
}

ArchiveWorker::~ArchiveWorker()
{
    if (!m_thread)
        return;
    // Its batches are whole: the job ends as it would have, only unannounced.
    m_thread->wait();
    delete m_thread;
}

bool ArchiveWorker::start(Job job)
{
    if (m_thread)
        return false;
    m_databasePath =
        m_store && m_store->isOpen() ? m_store->database()->db().databaseName() : QString();
    m_result = std::make_shared<ImportResult>();
    m_stopRequested = false;
    m_lastProgress = Progress();
    m_stored = Stored();
    m_thread = QThread::create(
        [this, job = std::move(job), result = m_result] { runOnWorker(job, result.get()); });
    connect(m_thread, &QThread::finished, this, &ArchiveWorker::onThreadFinished);
    m_thread->start();
    emit started();
    return true;
}

void ArchiveWorker::requestStop()
{
    if (!m_thread)
        return;
    m_stopRequested = true;
    m_thread->requestInterruption();
}

void ArchiveWorker::waitForEnd()
{
    if (m_thread)
        m_thread->wait();
}

void ArchiveWorker::runOnWorker(const Job &job, ImportResult *result)
{
    ImportRun run;
    // A database in memory cannot be opened a second time: another one would be made.
    if (m_databasePath.isEmpty() || m_databasePath == QLatin1String(":memory:")) {
        *result = run.fail(QStringLiteral("The notes store is not open"));
        return;
    }
    // Opened with the start-up busy time-out: the job waits for the window's writes, which
    // are short, rather than fail.
    NoteStore store;
    if (!store.database()->open(m_databasePath)) {
        *result = run.fail(QStringLiteral("The notes store is not open"));
        return;
    }
    store.createRepositories();
    // Each batch is announced once it is committed, on this object's thread, as the change
    // it was: of the import or restore that wrote it.
    connect(store.notes(), &NoteRepository::changed, this, [this](const StoreChange &change) {
        m_stored.notes += int(change.stored.size());
        if (m_store)
            m_store->notes()->announce(change);
        emit batchStored();
    });
    connect(store.notebooks(), &NotebookRepository::changed, this,
            [this](const StoreChange &change) {
                m_stored.notebooks += int(change.stored.size());
                if (m_store)
                    m_store->notebooks()->announce(change);
                emit batchStored();
            });
    connect(store.attachments(), &AttachmentRepository::changed, this,
            [this](const StoreChange &change) {
                if (m_store)
                    m_store->attachments()->announce(change);
            });
    *result = job(&store, [this](int current, int total, const QString &message) {
        emit progress(current, total, message);
    });
}

void ArchiveWorker::onThreadFinished()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    const ImportResult result = *m_result;
    m_result.reset();
    emit finished(result);
}
