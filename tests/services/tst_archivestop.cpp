// SPDX-License-Identifier: MIT
// Imports, restores and backups stopped on their worker: they end between batches, keep
// every batch they wrote whole, write nothing more, and say that they were stopped.

#include "services/archiveprogram.h"
#include "services/archiveworker.h"
#include "services/backupservice.h"
#include "services/importwriter.h"
#include "services/joplinimportservice.h"
#include "state/appstate.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/notestore.h"
#include "storage/uuidgenerator.h"
#include "tests/services/joplinimporttestcase.h"
#include "tests/services/servicestore.h"
#include "tests/support/tarwriter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace NotesTest;

namespace {

constexpr int ArchiveNotes = 1200;
constexpr int Batch = ImportWriter::BatchSize;

/// A Joplin archive of `notes` notes, written to `path`: the first half in the folder
/// "Projects", the rest in "Archive", and a folder "Empty" that holds none.
bool writeJoplinArchive(const QString &path, int notes)
{
    TarWriter archive;
    const QString projects = JoplinTest::hexId(999997);
    const QString older = JoplinTest::hexId(999998);
    const QString empty = JoplinTest::hexId(999999);
    archive.addFile(projects + QLatin1String(".md"), JoplinTest::folder(projects, "Projects"));
    archive.addFile(older + QLatin1String(".md"), JoplinTest::folder(older, "Archive"));
    archive.addFile(empty + QLatin1String(".md"), JoplinTest::folder(empty, "Empty"));
    for (int i = 1; i <= notes; ++i) {
        const QString id = JoplinTest::hexId(i);
        archive.addFile(id + QLatin1String(".md"),
                        JoplinTest::note(id, QStringLiteral("Note %1").arg(i),
                                         QStringLiteral("Text %1").arg(i),
                                         i <= notes / 2 ? projects : older));
    }
    return archive.write(path);
}

/// The names of the notebooks that are not deleted, sorted.
QStringList namesOf(const QList<Notebook> &notebooks)
{
    QStringList names;
    for (const Notebook &notebook : notebooks) {
        if (!notebook.isDeleted())
            names << notebook.name;
    }
    names.sort();
    return names;
}

/// Stores `count` notes in one notebook in one transaction; false on failure.
bool fillStore(NoteStore *store, int count)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = QStringLiteral("Projects");
    notebook.createdAt = notebook.updatedAt = QDateTime::currentDateTimeUtc();
    if (!store->notebooks()->insert(notebook))
        return false;
    QList<Note> notes;
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = UuidGenerator::create();
        note.notebookId = notebook.id;
        note.body = QStringLiteral(R"([{"insert":"Note %1\n"}])").arg(i);
        note.createdAt = note.updatedAt = note.modifiedAt = QDateTime::currentDateTimeUtc();
        notes.append(note);
    }
    Database *database = store->notes()->database();
    if (!database->transaction())
        return false;
    const QList<bool> stored = store->notes()->insertAll(notes);
    return !stored.contains(false) && database->commit();
}

/// A progress function that asks its thread to stop at the first report for which
/// `stopHere` holds, then reports on.
ImportProgressCallback
stoppingAt(std::function<bool(int current, int total, const QString &)> stopHere,
           const ImportProgressCallback &report)
{
    return [stopHere, report](int current, int total, const QString &message) {
        if (stopHere(current, total, message))
            QThread::currentThread()->requestInterruption();
        report(current, total, message);
    };
}

/// Runs `job` on a worker over `store` and waits for its result; `shown` hears each report
/// as the window that started it does, with the worker.
ImportResult
runOnWorker(NoteStore *store, const ArchiveWorker::Job &job,
            const std::function<void(const ArchiveWorker &, int current, int total)> &shown = {})
{
    ArchiveWorker worker(store);
    if (shown) {
        QObject::connect(&worker, &ArchiveWorker::progress, &worker,
                         [&worker, shown](int current, int total, const QString &) {
                             shown(worker, current, total);
                         });
    }
    QSignalSpy finished(&worker, &ArchiveWorker::finished);
    if (!worker.start(job) || !finished.wait(60000))
        return ImportResult();
    return finished.at(0).at(0).value<ImportResult>();
}

} // namespace

class TestArchiveStop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void importStopsBetweenBatches_data();
    void importStopsBetweenBatches();
    void restoreStopsBetweenBatches_data();
    void restoreStopsBetweenBatches();
    void stoppedBackupSavesNothing();
    void archiveProgramIsKilledWhenItsThreadStops();

private:
    std::unique_ptr<ServiceStore> m_store;
    QTemporaryDir m_files;
};

void TestArchiveStop::init()
{
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestArchiveStop::cleanup()
{
    m_store.reset();
}

void TestArchiveStop::importStopsBetweenBatches_data()
{
    QTest::addColumn<int>("stopAtNote"); // 0: before the notes are counted
    QTest::addColumn<int>("imported");
    QTest::addColumn<QStringList>("notebooks"); // besides the user's own
    QTest::addColumn<bool>("removalRefused");   // the store refuses to remove notebooks
    QTest::addColumn<QString>("error");
    // The notebooks a stopped import made and filed no note in are gone again.
    QTest::newRow("while the archive is read") << 0 << 0 << QStringList() << false << QString();
    QTest::newRow("at the first note") << 1 << 0 << QStringList() << false << QString();
    QTest::newRow("within the first batch") << 300 << 0 << QStringList() << false << QString();
    QTest::newRow("at the note that fills the first batch")
        << Batch << 0 << QStringList() << false << QString();
    QTest::newRow("right after the first batch")
        << Batch + 1 << Batch << QStringList{"Projects"} << false << QString();
    QTest::newRow("within the second batch")
        << 700 << Batch << QStringList{"Projects"} << false << QString();
    QTest::newRow("at the last note")
        << ArchiveNotes << 2 * Batch << QStringList({"Archive", "Projects"}) << false << QString();
    // Those the store would not remove stay, and the result says so.
    QTest::newRow("within the second batch, the removal refused")
        << 700 << Batch << QStringList({"Archive", "Empty", "Projects"}) << true
        << "The import was stopped, and 2 empty notebooks it had made could not be removed: "
           "no removal";
}

void TestArchiveStop::importStopsBetweenBatches()
{
    QFETCH(int, stopAtNote);
    QFETCH(int, imported);
    QFETCH(QStringList, notebooks);
    QFETCH(bool, removalRefused);
    QFETCH(QString, error);
    const QString path = m_files.filePath(QStringLiteral("notes.jex"));
    QVERIFY(writeJoplinArchive(path, ArchiveNotes));
    // The user's own notebook stays, empty as it is.
    Notebook own;
    own.id = UuidGenerator::create();
    own.name = QStringLiteral("Inbox");
    own.createdAt = own.updatedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->store()->notebooks()->insert(own));
    if (removalRefused) {
        QVERIFY(QSqlQuery(m_store->store()->database()->db())
                    .exec(QStringLiteral("CREATE TRIGGER refuse_removal BEFORE UPDATE OF "
                                         "deleted_at ON notebooks WHEN NEW.deleted_at IS NOT "
                                         "NULL BEGIN SELECT RAISE(ABORT, 'no removal'); END")));
    }
    int announced = 0;
    connect(m_store->state(), &AppState::notesChanged, this,
            [&announced](const StoreChange &change) { announced += int(change.stored.size()); });

    const auto stopHere = [stopAtNote](int current, int total) {
        return stopAtNote == 0 ? total == 0 : current == stopAtNote;
    };
    // What the window says the import keeps once the user stops it at that report.
    int keptAsShown = -1;
    const ImportResult result = runOnWorker(
        m_store->store(),
        [&](NoteStore *store, const ImportProgressCallback &report) {
            return JoplinImportService::import(
                path, store,
                stoppingAt([&](int current, int total,
                               const QString &) { return stopHere(current, total); },
                           report));
        },
        [&](const ArchiveWorker &worker, int current, int total) {
            if (keptAsShown < 0 && stopHere(current, total))
                keptAsShown = worker.stored().notes;
        });

    QVERIFY(result.stopped);
    QCOMPARE(result.imported, imported);
    QCOMPARE(result.errors, 0);
    QVERIFY2(result.error.startsWith(error) && (result.error.isEmpty() == error.isEmpty()),
             qPrintable(result.error));
    QCOMPARE(result.total, ArchiveNotes);
    // Whole batches, and exactly what the result says and the window said at the stop; each
    // announced to the windows.
    QCOMPARE(keptAsShown, imported);
    QCOMPARE(int(m_store->allNotes().size()), imported);
    QCOMPARE(announced, imported);
    notebooks << QStringLiteral("Inbox");
    notebooks.sort();
    QCOMPARE(namesOf(m_store->allNotebooks()), notebooks);
}

void TestArchiveStop::restoreStopsBetweenBatches_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<int>("notebooks");
    QTest::addColumn<int>("notes");
    QTest::newRow("while unpacking") << "Unpacking the backup..." << 0 << 0 << 0;
    QTest::newRow("before the notes") << "Restoring notes..." << 0 << 1 << 0;
    QTest::newRow("after a batch of notes") << "Restoring notes..." << Batch << 1 << Batch;
}

void TestArchiveStop::restoreStopsBetweenBatches()
{
    QFETCH(QString, stage);
    QFETCH(int, stopAt);
    QFETCH(int, notebooks);
    QFETCH(int, notes);
    QVERIFY(fillStore(m_store->store(), ArchiveNotes));
    const QString backup = m_files.filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(backup, m_store->store()).imported, ArchiveNotes);
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());

    const ImportResult result =
        runOnWorker(m_store->store(), [&](NoteStore *store, const ImportProgressCallback &report) {
            return BackupService::importBackup(backup, store, ImportMode::SkipExisting,
                                               stoppingAt(
                                                   [&](int current, int, const QString &message) {
                                                       return message == stage && current == stopAt;
                                                   },
                                                   report));
        });
    QVERIFY(result.stopped);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, notebooks + notes);
    QCOMPARE(int(m_store->allNotebooks().size()), notebooks);
    QCOMPARE(int(m_store->allNotes().size()), notes);

    // Restoring the same backup again brings in the rest.
    const ImportResult again =
        BackupService::importBackup(backup, m_store->store(), ImportMode::SkipExisting);
    QVERIFY(!again.stopped);
    QCOMPARE(again.imported, 1 + ArchiveNotes - notebooks - notes);
    QCOMPARE(int(m_store->allNotes().size()), ArchiveNotes);
}

void TestArchiveStop::stoppedBackupSavesNothing()
{
    QVERIFY(fillStore(m_store->store(), ArchiveNotes));
    // A file at the path stays as it was.
    const QString backup = m_files.filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(backup, "an older backup"));
    const ImportResult result =
        runOnWorker(m_store->store(), [&](NoteStore *store, const ImportProgressCallback &report) {
            return BackupService::exportBackup(
                backup, store,
                stoppingAt([](int current, int, const QString &) { return current == 600; },
                           report));
        });
    QVERIFY(result.stopped);
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.errors, 0);
    QVERIFY(result.error.isEmpty());
    QCOMPARE(readFile(backup), QByteArray("an older backup"));
}

void TestArchiveStop::archiveProgramIsKilledWhenItsThreadStops()
{
    // A program that would run for a minute ends as soon as its thread is asked to stop.
    ArchiveProgram::Outcome outcome;
    std::atomic<bool> started{false};
    QThread *thread = QThread::create([&] {
        started = true;
        outcome =
            ArchiveProgram::run(QStringLiteral("sleep"), {QStringLiteral("60")}, QString(), 60000);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    thread->start();
    QTRY_VERIFY(started.load());
    thread->requestInterruption();
    QVERIFY(thread->wait(20000));
    delete thread;
    QVERIFY(elapsed.elapsed() < 20000);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.reason, QStringLiteral("sleep was stopped"));
}

QTEST_MAIN(TestArchiveStop)
#include "tst_archivestop.moc"
