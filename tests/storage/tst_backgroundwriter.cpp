// SPDX-License-Identifier: MIT
// The window's writes while a background writer of the program (the sync) holds the write
// lock: each waits for that writer's transaction to end and then takes effect, whatever it
// read first; another program that holds the lock still makes a write fail soon. While the
// sync writes, the window's commits leave merging the log into the file to the sync's.

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/writeturns.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <functional>
#include <map>

namespace {

/// A background writer on a thread of its own that holds the write lock in one transaction
/// for `holdMs`, as a slice of a long sync would if it ran long; from start() until done.
class BackgroundSlice
{
public:
    explicit BackgroundSlice(int holdMs) : m_holdMs(holdMs) {}
    ~BackgroundSlice() { wait(); }

    /// True once the writer holds the lock.
    bool start()
    {
        m_thread.reset(QThread::create([this] {
            Database database;
            const bool ready = database.open(Platform::databasePath());
            database.setBackgroundWriter(true);
            const bool held = ready && database.transaction();
            m_held = held;
            m_started.release();
            if (!held)
                return;
            // A write of its own, as a slice makes.
            QSqlQuery(database.db())
                .exec(QStringLiteral("INSERT OR REPLACE INTO preferences (key, value) "
                                     "VALUES ('slice', 'written')"));
            QThread::msleep(m_holdMs);
            m_committed = database.commit();
        }));
        m_thread->start();
        return m_started.tryAcquire(1, 10000) && m_held;
    }
    bool wait() { return !m_thread || m_thread->wait(20000); }
    bool committed() const { return m_committed; }

private:
    int m_holdMs;
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_started;
    bool m_held = false;
    bool m_committed = false;
};

} // namespace

class TestBackgroundWriter : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void windowWritesWaitTheirTurn_data();
    void windowWritesWaitTheirTurn();
    void anotherProgramStillMakesAWriteFail();
    void aYieldingWriteGivesWayToASliceAtOnce();
    void windowLeavesMergingTheLogToAWritingSync();
    void settledSearchIndexLeavesNoMergingToTheNextWrite();
};

void TestBackgroundWriter::windowWritesWaitTheirTurn_data()
{
    QTest::addColumn<QString>("write");
    for (const char *write : {"save a typed body", "create a note", "trash", "restore", "move",
                              "rename a notebook", "add an attachment", "purge"})
        QTest::newRow(write) << QString(write);
}

// The slice holds the lock for longer than the window's busy time-out: the window's write
// waits for it to end rather than fail, also one that reads before it writes.
void TestBackgroundWriter::windowWritesWaitTheirTurn()
{
    QFETCH(QString, write);
    Database *database = m_fixture->database();
    database->setBusyTimeout(Database::BusyTimeoutMs);
    NotebookRepository notebooks(database);
    AttachmentRepository attachments(database);
    QVERIFY(m_notes->insert(StorageTest::makeNote("n1", "stored")));
    QVERIFY(m_notes->insert(StorageTest::makeNote("n2", "in the trash")));
    QVERIFY(m_notes->softDelete("n2"));
    Notebook notebook;
    notebook.id = QStringLiteral("b1");
    notebook.name = QStringLiteral("Work");
    notebook.createdAt = notebook.updatedAt = QDateTime::currentDateTimeUtc();
    QVERIFY(notebooks.insert(notebook));

    const std::map<QString, std::function<bool()>> writes{
        {"save a typed body",
         [&] {
             return m_notes->saveBody("n1", StorageTest::body("typed"),
                                      StorageTest::body("stored")) ==
                    NoteRepository::SaveOutcome::Saved;
         }},
        {"create a note",
         [&] {
             return m_notes->insert(StorageTest::makeNote("n3", "new"));
         }},
        {"trash",
         [&] {
             return m_notes->softDelete("n1");
         }},
        {"restore",
         [&] {
             return m_notes->restore("n2");
         }},
        {"move",
         [&] {
             return m_notes->moveToNotebook("n1", "b1");
         }},
        {"rename a notebook",
         [&] {
             Notebook renamed = notebook;
             renamed.name = QStringLiteral("Home");
             return notebooks.update(renamed);
         }},
        {"add an attachment",
         [&] {
             Attachment attachment;
             attachment.id = QStringLiteral("5f0b3c1e-2a4d-4e6f-8a9b-0c1d2e3f4a5b");
             attachment.noteId = QStringLiteral("n1");
             attachment.filename = QStringLiteral("a.txt");
             attachment.mimeType = QStringLiteral("text/plain");
             attachment.createdAt = QDateTime::currentDateTimeUtc();
             return attachments.insert(attachment);
         }},
        {"purge",
         [&] {
             return m_notes->hardDelete("n2");
         }},
    };

    BackgroundSlice slice(4 * Database::BusyTimeoutMs);
    QVERIFY(slice.start());
    QVERIFY2(writes.at(write)(), qPrintable(write));
    QVERIFY(slice.wait());
    QVERIFY(slice.committed());
    QCOMPARE(m_fixture->scalar("SELECT value FROM preferences WHERE key = 'slice'").toString(),
             QStringLiteral("written"));
}

// Another program's lock is no slice of this one's: a write gives up after the short wait
// and is tried again by its caller.
void TestBackgroundWriter::anotherProgramStillMakesAWriteFail()
{
    Database *database = m_fixture->database();
    database->setBusyTimeout(Database::BusyTimeoutMs);
    QVERIFY(m_notes->insert(StorageTest::makeNote("n1", "stored")));
    Database otherProgram;
    QVERIFY(otherProgram.open(Platform::databasePath()));
    QSqlQuery hold(otherProgram.db());
    QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saveBody failed"));
    QCOMPARE(m_notes->saveBody("n1", StorageTest::body("typed"), StorageTest::body("stored")),
             NoteRepository::SaveOutcome::Failed);
    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(m_notes->saveBody("n1", StorageTest::body("typed"), StorageTest::body("stored")),
             NoteRepository::SaveOutcome::Saved);
}

// Merging a long log into the file takes a while; a save of the window must not wait for
// that while the sync writes, whose own commits merge it. Once the sync has stopped writing,
// the window's commits merge the log again, or it would grow for ever.
void TestBackgroundWriter::windowLeavesMergingTheLogToAWritingSync()
{
    Database *database = m_fixture->database();
    const QString path = Platform::databasePath();
    QSqlQuery window(database->db());
    QVERIFY(window.exec(QStringLiteral("CREATE TABLE filler (x BLOB)")));
    {
        Database sync;
        QVERIFY(sync.open(path));
        sync.setBackgroundWriter(true);
        QVERIFY(sync.transaction());
        QVERIFY(QSqlQuery(sync.db()).exec(QStringLiteral(
            "INSERT OR REPLACE INTO preferences (key, value) VALUES ('slice', 'written')")));
        QVERIFY(sync.commit());
    }
    const qint64 fileBefore = QFileInfo(path).size();

    // More pages than a log holds before it is merged, in one commit of the window.
    QVERIFY(database->transaction());
    for (int i = 0; i < 20; ++i)
        QVERIFY(window.exec(QStringLiteral("INSERT INTO filler VALUES (zeroblob(1000000))")));
    QVERIFY(database->commit());
    QCOMPARE(QFileInfo(path).size(), fileBefore);

    // The sync has not written for a while: the window's next commit merges the log.
    QTest::qWait(1200);
    QVERIFY(m_notes->insert(StorageTest::makeNote("n1", "stored")));
    QVERIFY(QFileInfo(path).size() > fileBefore + 20 * 1000000);
}

// A write that yields (a save after a pause in typing) does not wait behind a slice: it
// gives up at once, asks for a turn and says why, and changes nothing.
void TestBackgroundWriter::aYieldingWriteGivesWayToASliceAtOnce()
{
    Database *database = m_fixture->database();
    database->setBusyTimeout(Database::BusyTimeoutMs);
    QVERIFY(m_notes->insert(StorageTest::makeNote("n1", "stored")));
    WriteTurns::endTurnRequest();

    BackgroundSlice slice(4 * Database::BusyTimeoutMs);
    QVERIFY(slice.start());
    database->setYieldToBackground(true);
    // Nor does it log a failure: giving way is not one.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("failed")));
    const NoteRepository::SaveOutcome outcome =
        m_notes->saveBody("n1", StorageTest::body("typed"), StorageTest::body("stored"));
    // Back before the slice ended.
    QVERIFY(WriteTurns::backgroundWriterHoldsLock());
    database->setYieldToBackground(false);
    QCOMPARE(outcome, NoteRepository::SaveOutcome::Failed);
    QVERIFY(database->takeYieldedToBackground());
    QVERIFY(!database->takeYieldedToBackground());
    QVERIFY(WriteTurns::turnRequested());
    WriteTurns::endTurnRequest();
    QVERIFY(slice.wait());
    QCOMPARE(m_notes->getById("n1")->body, StorageTest::body("stored"));

    // Its turn come, it is written.
    database->setYieldToBackground(true);
    QCOMPARE(m_notes->saveBody("n1", StorageTest::body("typed"), StorageTest::body("stored")),
             NoteRepository::SaveOutcome::Saved);
    database->setYieldToBackground(false);
    QVERIFY(!database->takeYieldedToBackground());
}

// Many small writes leave merging of the search index due, which the write that commits
// after enough was written does a share of. Settled, nothing is due: the next write merges
// nothing, and every note is still found.
void TestBackgroundWriter::settledSearchIndexLeavesNoMergingToTheNextWrite()
{
    Database *database = m_fixture->database();
    QSqlQuery query(database->db());
    const auto mergesSomething = [&] {
        const qint64 before = database->totalChanges();
        if (!query.exec(QStringLiteral("INSERT INTO notes_fts(notes_fts, rank) "
                                       "VALUES ('merge', 1000)")))
            return true;
        return database->totalChanges() - before >= 2;
    };
    int written = 0;
    const auto writeSmallNotes = [&] {
        for (int i = 0; i < 200; ++i, ++written) {
            const QString id = QStringLiteral("n%1").arg(written);
            if (!m_notes->insert(StorageTest::makeNote(id, "common word " + id)))
                return false;
        }
        return true;
    };
    QVERIFY(database->totalChanges() >= 0);
    QVERIFY(writeSmallNotes());
    QVERIFY2(mergesSomething(), "the writes left no merging due");

    QVERIFY(writeSmallNotes());
    QVERIFY(m_notes->settleSearchIndex(60000));
    QVERIFY(!mergesSomething());
    QCOMPARE(
        m_fixture->scalar("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'common AND word'")
            .toInt(),
        written);
}

QTEST_GUILESS_MAIN(TestBackgroundWriter)
#include "tst_backgroundwriter.moc"
