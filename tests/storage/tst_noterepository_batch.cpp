// SPDX-License-Identifier: MIT
#include "storage/noterepository.h"

#include "storage/database.h"
#include "storage/uuidgenerator.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

Note makeNote(const QString &id, const QString &word)
{
    Note note;
    note.id = id;
    note.body = QStringLiteral(R"([{"insert":"%1 title\nmore %1 text\n"}])").arg(word);
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

} // namespace

/**
 * Many notes inserted at once (NoteRepository::insertAll): stored, indexed and
 * summarised exactly as one insert() each, announced once, and a note that
 * cannot be stored leaves the others in.
 */
class TestNoteRepositoryBatch : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void insertsAllAndAnnouncesOnce();
    void failingNoteStaysOutAlone();
    void emptyListDoesNothing();
    void updateTimesOfStoredNotes();
    void inATransactionThatIsTheUnit_data();
    void inATransactionThatIsTheUnit();
};

void TestNoteRepositoryBatch::insertsAllAndAnnouncesOnce()
{
    QList<Note> notes;
    for (int i = 0; i < 30; ++i)
        notes.append(makeNote(UuidGenerator::create(), QStringLiteral("word%1").arg(i)));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    QCOMPARE(m_notes->insertAll(notes), QList<bool>(30, true));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_notes->getAll().size(), 30);
    for (const int i : {0, 17, 29}) {
        const QList<Note> found = m_notes->search(QStringLiteral("word%1").arg(i));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().id, notes.at(i).id);
    }
    const QList<NoteSummary> summaries = m_notes->summaries();
    QCOMPARE(summaries.size(), 30);
    for (const NoteSummary &summary : summaries) {
        QVERIFY(summary.title.endsWith(QLatin1String(" title")));
        QVERIFY(summary.preview.startsWith(QLatin1String("more word")));
    }
}

void TestNoteRepositoryBatch::failingNoteStaysOutAlone()
{
    const Note existing = makeNote(UuidGenerator::create(), QStringLiteral("old"));
    QVERIFY(m_notes->insert(existing));
    // The second note repeats a stored id: only it stays out.
    const QList<Note> notes = {makeNote(UuidGenerator::create(), QStringLiteral("first")),
                               makeNote(existing.id, QStringLiteral("clash")),
                               makeNote(UuidGenerator::create(), QStringLiteral("third"))};
    StorageTest::LogCapture log;
    QCOMPARE(m_notes->insertAll(notes), QList<bool>({true, false, true}));
    QVERIFY(log.contains(QStringLiteral("NoteRepository::insert failed:")));

    QCOMPARE(m_notes->getAll().size(), 3);
    QCOMPARE(m_notes->search(QStringLiteral("clash")).size(), 0);
    QCOMPARE(m_notes->search(QStringLiteral("old")).size(), 1);
    QCOMPARE(m_notes->search(QStringLiteral("third")).size(), 1);
}

void TestNoteRepositoryBatch::emptyListDoesNothing()
{
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(m_notes->insertAll({}).isEmpty());
    QCOMPARE(changed.count(), 0);
}

void TestNoteRepositoryBatch::updateTimesOfStoredNotes()
{
    Note live = makeNote(UuidGenerator::create(), QStringLiteral("live"));
    live.updatedAt = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    Note trashed = makeNote(UuidGenerator::create(), QStringLiteral("trashed"));
    trashed.deletedAt = trashed.updatedAt;
    QVERIFY(m_notes->insert(live));
    QVERIFY(m_notes->insert(trashed));

    // More ids than one statement takes, most of them not stored.
    QStringList ids;
    for (int i = 0; i < 1200; ++i)
        ids << UuidGenerator::create();
    ids.insert(700, live.id);
    ids.append(trashed.id);
    const QHash<QString, QDateTime> times = m_notes->updateTimes(ids);
    QCOMPARE(times.size(), 2);
    QCOMPARE(times.value(live.id), live.updatedAt);
    QCOMPARE(times.value(trashed.id), trashed.updatedAt);
    QVERIFY(m_notes->updateTimes({}).isEmpty());
}

void TestNoteRepositoryBatch::inATransactionThatIsTheUnit_data()
{
    QTest::addColumn<bool>("clash"); // a note of the second run repeats a stored id
    QTest::newRow("every write stored") << false;
    QTest::newRow("a write fails: nothing is") << true;
}

// Runs of notes stored in one transaction that is the unit of its writes, as a slice of the
// sync stores them: stored and found like any others; a write that fails cannot be undone
// on its own, so the transaction refuses to commit and is undone whole.
void TestNoteRepositoryBatch::inATransactionThatIsTheUnit()
{
    QFETCH(bool, clash);
    const Note existing = makeNote(UuidGenerator::create(), QStringLiteral("old"));
    QVERIFY(m_notes->insert(existing));
    Database *database = m_notes->database();
    QVERIFY(database->writeTransaction());
    database->makeTransactionTheUnit();
    QVERIFY(database->isTransactionTheUnit());
    QList<bool> stored;
    for (int run = 0; run < 3; ++run) {
        QList<Note> notes;
        for (int i = 0; i < 10; ++i)
            notes.append(
                makeNote(UuidGenerator::create(), QStringLiteral("run%1n%2").arg(run).arg(i)));
        if (clash && run == 1)
            notes[4].id = existing.id;
        stored += m_notes->insertAll(notes);
    }
    StorageTest::LogCapture log;
    QCOMPARE(database->commit(), !clash);
    if (clash) {
        QVERIFY(stored.contains(false));
        QVERIFY(log.contains(QStringLiteral("a transaction whose write failed was not committed")));
        QVERIFY(database->rollback());
    }
    QVERIFY(!database->isInTransaction());
    QVERIFY(!database->isTransactionTheUnit());
    QCOMPARE(m_notes->getAll().size(), clash ? 1 : 31);
    QCOMPARE(m_notes->search(QStringLiteral("run2n9")).size(), clash ? 0 : 1);
    QCOMPARE(m_notes->search(QStringLiteral("old")).size(), 1);

    // The next transaction is an ordinary one again: a write that fails is undone alone.
    QVERIFY(database->writeTransaction());
    QCOMPARE(m_notes->insertAll({makeNote(existing.id, QStringLiteral("again")),
                                 makeNote(UuidGenerator::create(), QStringLiteral("kept"))}),
             QList<bool>({false, true}));
    QVERIFY(database->commit());
    QCOMPARE(m_notes->search(QStringLiteral("kept")).size(), 1);
}

QTEST_GUILESS_MAIN(TestNoteRepositoryBatch)
#include "tst_noterepository_batch.moc"
