// SPDX-License-Identifier: MIT
// Saved versions of note bodies.

#include "storage/snapshotrepository.h"
#include "tests/storage/storagefixture.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Builds a snapshot with a creation time 8:00 UTC plus `version` seconds, so snapshots of
// different versions get different times.
NoteSnapshot makeSnapshot(const QString &id, const QString &noteId, int version,
                          const QString &body)
{
    NoteSnapshot snapshot;
    snapshot.id = id;
    snapshot.noteId = noteId;
    snapshot.version = version;
    snapshot.body = body;
    snapshot.createdAt = QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC).addSecs(version);
    return snapshot;
}

} // namespace

// Stores and reads saved versions of note bodies on a fresh store per test.
class TestSnapshotRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertAndList();
    void oneSnapshotPerVersion();
    void unknownNoteIsRefused();
    void deleteByNoteId();

private:
    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    std::unique_ptr<SnapshotRepository> m_snapshots;
};

void TestSnapshotRepository::init()
{
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_snapshots = std::make_unique<SnapshotRepository>(m_fixture->database());
    // Two note rows are written directly, because a snapshot may only refer to a note that exists.
    QVERIFY(m_fixture->exec("INSERT INTO notes (id, body, created_at, updated_at, modified_at) "
                            "VALUES ('n1', '[]', 'x', 'x', 'x'), ('n2', '[]', 'x', 'x', 'x')"));
}

void TestSnapshotRepository::cleanup()
{
    m_snapshots.reset();
    m_fixture.reset();
}

void TestSnapshotRepository::insertAndList()
{
    QVERIFY(m_snapshots->insert(makeSnapshot("s3", "n1", 3, "three")));
    QVERIFY(m_snapshots->insert(makeSnapshot("s5", "n1", 5, "five")));
    QVERIFY(m_snapshots->insert(makeSnapshot("other", "n2", 9, "other")));

    const QList<NoteSnapshot> snapshots = m_snapshots->getByNoteId("n1");
    QCOMPARE(snapshots.size(), 2);
    // Snapshots of a note are listed newest version first, and those of other notes are left out.
    QCOMPARE(snapshots.at(0).version, 5);
    QCOMPARE(snapshots.at(1).version, 3);
    QCOMPARE(snapshots.at(0).body, QStringLiteral("five"));

    const std::optional<NoteSnapshot> read = m_snapshots->getById("s3");
    QVERIFY(read);
    QCOMPARE(read->noteId, QStringLiteral("n1"));
    // The creation time read back equals the one written, to the second.
    QCOMPARE(read->createdAt, makeSnapshot("s3", "n1", 3, "").createdAt);
    QVERIFY(!m_snapshots->getById("missing"));
    QVERIFY(m_snapshots->getByNoteId("nobody").isEmpty());
}

void TestSnapshotRepository::oneSnapshotPerVersion()
{
    QVERIFY(m_snapshots->insert(makeSnapshot("first", "n1", 5, "first body")));
    // A second snapshot for the same note and version replaces the first, so its id and body are
    // the ones that stay, and the first id can no longer be found.
    QVERIFY(m_snapshots->insert(makeSnapshot("second", "n1", 5, "second body")));
    const QList<NoteSnapshot> snapshots = m_snapshots->getByNoteId("n1");
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.first().id, QStringLiteral("second"));
    QCOMPARE(snapshots.first().body, QStringLiteral("second body"));
    QVERIFY(!m_snapshots->getById("first"));
}

void TestSnapshotRepository::unknownNoteIsRefused()
{
    // The test also fails if this warning is not printed, so it checks that the refusal comes from
    // the foreign key.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^SnapshotRepository::insert failed: .*FOREIGN KEY"));
    QVERIFY(!m_snapshots->insert(makeSnapshot("s1", "no-such-note", 1, "body")));
    QVERIFY(!m_snapshots->getById("s1"));
}

void TestSnapshotRepository::deleteByNoteId()
{
    QVERIFY(m_snapshots->insert(makeSnapshot("a", "n1", 1, "a")));
    QVERIFY(m_snapshots->insert(makeSnapshot("b", "n1", 2, "b")));
    QVERIFY(m_snapshots->insert(makeSnapshot("c", "n2", 1, "c")));
    // Only the snapshots of n1 go; those of n2 are kept.
    QVERIFY(m_snapshots->deleteByNoteId("n1"));
    QVERIFY(m_snapshots->getByNoteId("n1").isEmpty());
    QCOMPARE(m_snapshots->getByNoteId("n2").size(), 1);
}

QTEST_GUILESS_MAIN(TestSnapshotRepository)
#include "tst_snapshotrepository.moc"
