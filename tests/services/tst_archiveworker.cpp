// SPDX-License-Identifier: MIT
#include "services/archiveworker.h"

#include "services/writebatch.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/uuidgenerator.h"
#include "tests/services/servicestore.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace NotesTest;

/**
 * The worker that import, backup and restore run on: a thread and a database connection
 * of its own, its progress and every committed batch brought back to the window's thread,
 * and the window's own writes kept apart from the job's.
 */
class TestArchiveWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void jobRunsWhileTheWindowAnswers();
    void committedBatchesAreAnnouncedBeforeTheEnd();
    void windowWriteNeverJoinsTheJob();
    void oneJobAtATime();

private:
    std::unique_ptr<ServiceStore> m_store;
};

namespace {

Note makeNote(const QString &text)
{
    Note note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

/// Waits on the worker thread for the window's thread to release it; false after 10 s.
bool waitFor(QSemaphore &semaphore)
{
    return semaphore.tryAcquire(1, 10000);
}

} // namespace

void TestArchiveWorker::init()
{
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestArchiveWorker::cleanup()
{
    m_store.reset();
}

void TestArchiveWorker::jobRunsWhileTheWindowAnswers()
{
    // The job waits for a timer of the window's thread to fire: were it run on that
    // thread, the timer could not fire and the job would give up.
    ArchiveWorker worker(m_store->store());
    QSemaphore timerFired;
    std::atomic<QThread *> jobThread{nullptr};
    QSignalSpy progress(&worker, &ArchiveWorker::progress);
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    QVERIFY(worker.start([&](NoteStore *store, const ImportProgressCallback &report) {
        jobThread = QThread::currentThread();
        report(1, 2, QStringLiteral("Halfway"));
        ImportResult result;
        result.imported = waitFor(timerFired) && store->notes()->insert(makeNote("x")) ? 1 : 0;
        report(2, 2, QStringLiteral("Done"));
        return result;
    }));
    QVERIFY(worker.isRunning());
    QTimer::singleShot(0, this, [&] { timerFired.release(); });

    QVERIFY(finished.wait(15000));
    QVERIFY(!worker.isRunning());
    QVERIFY(jobThread.load() != QThread::currentThread());
    QCOMPARE(finished.at(0).at(0).value<ImportResult>().imported, 1);
    // The reports reach the window's thread, in order.
    QCOMPARE(progress.size(), 2);
    QCOMPARE(progress.at(0).at(2).toString(), QStringLiteral("Halfway"));
    QCOMPARE(progress.at(1).at(0).toInt(), 2);
    QCOMPARE(m_store->state()->notes()->getAll().size(), 1);
}

void TestArchiveWorker::committedBatchesAreAnnouncedBeforeTheEnd()
{
    // Each batch reaches the window's store as a change of its own, after its commit and
    // before the job is reported ended; the window reads the batch then.
    AppState *state = m_store->state();
    ArchiveWorker worker(m_store->store());
    QSemaphore firstAnnounced;
    QList<int> countsSeen;
    QList<StoreChange> changes;
    connect(state, &AppState::notesChanged, this, [&](const StoreChange &change) {
        QVERIFY(QThread::currentThread() == thread());
        countsSeen.append(int(state->notes()->getAll().size()));
        changes.append(change);
        firstAnnounced.release();
    });
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    QVERIFY(worker.start([&](NoteStore *store, const ImportProgressCallback &) {
        ImportResult result;
        for (int batchNumber = 0; batchNumber < 2; ++batchNumber) {
            WriteBatch batch(store, ChangeOrigin::Import);
            for (int i = 0; i < 3; ++i) {
                if (store->notes()->insert(makeNote(QStringLiteral("n%1").arg(i))))
                    ++result.imported;
            }
            if (!batch.commit())
                result.errors = 1;
            // The second batch waits until the window has seen the first one.
            if (batchNumber == 0 && !waitFor(firstAnnounced))
                result.errors = 1;
        }
        return result;
    }));
    QVERIFY(finished.wait(15000));
    const ImportResult result = finished.at(0).at(0).value<ImportResult>();
    QCOMPARE(result.imported, 6);
    QCOMPARE(result.errors, 0);
    QCOMPARE(countsSeen, QList<int>({3, 6}));
    // Each as the import's change, with the notes of its batch.
    for (const StoreChange &change : std::as_const(changes)) {
        QCOMPARE(change.origin, ChangeOrigin::Import);
        QCOMPARE(change.stored.size(), 3);
    }
}

void TestArchiveWorker::windowWriteNeverJoinsTheJob()
{
    // While the job's transaction is open, the window writes a note. The job's transaction is
    // then undone: the window's note must not go with it. A write the store refused (it
    // waits only so long for the job's lock) is tried again once the job has ended, as the
    // windows do.
    AppState *state = m_store->state();
    ArchiveWorker worker(m_store->store());
    QSemaphore transactionOpen;
    QSemaphore windowWrote;
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    QSignalSpy announced(state, &AppState::notesChanged);
    const Note undone = makeNote("job");
    QVERIFY(worker.start([&](NoteStore *store, const ImportProgressCallback &) {
        ImportResult result;
        Database *database = store->database();
        const ChangeScope scope(database, ChangeOrigin::Import);
        if (!database->transaction() || !store->notes()->insert(undone))
            result.errors = 1;
        transactionOpen.release();
        if (!waitFor(windowWrote))
            result.errors = 1;
        database->rollback();
        return result;
    }));
    QVERIFY(waitFor(transactionOpen));
    const Note mine = makeNote("window");
    bool stored = state->notes()->insert(mine);
    windowWrote.release();
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(0).at(0).value<ImportResult>().errors, 0);
    if (!stored)
        stored = state->notes()->insert(mine);
    QVERIFY(stored);

    const QList<Note> notes = state->notes()->getAll();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0).id, mine.id);
    // The undone batch was never announced; only the window's own note was.
    for (const QList<QVariant> &signal : std::as_const(announced)) {
        const auto change = signal.at(0).value<StoreChange>();
        QVERIFY(!change.stored.contains(undone.id));
        QCOMPARE(change.origin, ChangeOrigin::User);
    }
}

void TestArchiveWorker::oneJobAtATime()
{
    ArchiveWorker worker(m_store->store());
    QSemaphore release;
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    QVERIFY(worker.start([&](NoteStore *, const ImportProgressCallback &) {
        ImportResult result;
        result.imported = waitFor(release) ? 1 : 0;
        return result;
    }));
    bool secondRan = false;
    QVERIFY(!worker.start([&](NoteStore *, const ImportProgressCallback &) {
        secondRan = true;
        return ImportResult();
    }));
    release.release();
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<ImportResult>().imported, 1);
    QVERIFY(!secondRan);
}

QTEST_MAIN(TestArchiveWorker)
#include "tst_archiveworker.moc"
