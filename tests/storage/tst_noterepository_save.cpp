// SPDX-License-Identifier: MIT
#include "storage/noterepository.h"

#include "storage/database.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QString body(const QString &text)
{
    // Wraps text as a one-operation JSON body that ends in a newline, so body("Typed") gives
    // [{"insert":"Typed\n"}]. The tests compare whole bodies, so the stored body is body("Stored")
    // and not the bare word.
    return QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
}

// A fixed time before any run. A note that no save touched still carries it in updatedAt, and a
// conflict copy keeps it as the time of the text it holds.
const QDateTime Earlier = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);

} // namespace

/**
 * The save rule for typed text (NoteRepository::saveBody): what it writes for
 * each outcome, the copy of a stored text that moved on under the edits, and
 * that copy and new body go in together or not at all, announced once after
 * they are committed.
 */
class TestNoteRepositorySave : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void refusedWriteLeavesNoCopyBehind_data();
    void refusedWriteLeavesNoCopyBehind();
    void announcedOnceAfterCommit();

private:
    /// A stored note "n1" with the text "Stored", version 3, synced, dated Earlier.
    Note addStoredNote();
};

Note TestNoteRepositorySave::addStoredNote()
{
    // Every time is set to Earlier, with version 3 and Synced, so a write is visible as version 4,
    // Pending and a current updatedAt.
    Note note;
    note.id = QStringLiteral("n1");
    note.notebookId = QString();
    note.body = body(QStringLiteral("Stored"));
    note.createdAt = Earlier;
    note.updatedAt = Earlier;
    note.modifiedAt = Earlier;
    note.version = 3;
    note.syncStatus = SyncStatus::Synced;
    m_notes->insert(note);
    return note;
}

void TestNoteRepositorySave::outcomes_data()
{
    // Every row saves over note n1, which holds body("Stored"). newBody is what was typed and
    // baseBody is the text the edits began from, where an empty string means no base. Traced
    // through the rows: no base, or a base equal to the stored text, is Saved. A newBody equal to
    // the stored text is Unchanged whatever the base. Any other base with a new text is a
    // Conflict, and an unknown id is Missing.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("newBody");
    QTest::addColumn<QString>("baseBody");
    QTest::addColumn<NoteRepository::SaveOutcome>("outcome");
    QTest::addColumn<bool>("inTrash");

    const QString stored = body(QStringLiteral("Stored"));
    const QString typed = body(QStringLiteral("Typed"));
    QTest::newRow("new body, no base")
        << "n1" << typed << QString() << NoteRepository::SaveOutcome::Saved << false;
    QTest::newRow("new body over the stored one")
        << "n1" << typed << stored << NoteRepository::SaveOutcome::Saved << false;
    QTest::newRow("same body") << "n1" << stored << QString()
                               << NoteRepository::SaveOutcome::Unchanged << false;
    QTest::newRow("same body, base moved") << "n1" << stored << body(QStringLiteral("Older"))
                                           << NoteRepository::SaveOutcome::Unchanged << false;
    QTest::newRow("stored text moved on") << "n1" << typed << body(QStringLiteral("Older"))
                                          << NoteRepository::SaveOutcome::Conflict << false;
    QTest::newRow("no such note") << "gone" << typed << QString()
                                  << NoteRepository::SaveOutcome::Missing << false;
    // The text kept goes where the note is.
    QTest::newRow("stored text moved on, in the trash")
        << "n1" << typed << body(QStringLiteral("Older")) << NoteRepository::SaveOutcome::Conflict
        << true;
}

void TestNoteRepositorySave::outcomes()
{
    QFETCH(QString, id);
    QFETCH(QString, newBody);
    QFETCH(QString, baseBody);
    QFETCH(NoteRepository::SaveOutcome, outcome);
    QFETCH(bool, inTrash);
    // Only Saved and Conflict write, and each announces once. Every other outcome leaves n1
    // exactly as addStoredNote made it and adds no note.
    addStoredNote();
    if (inTrash)
        QVERIFY(m_notes->softDelete(QStringLiteral("n1")));
    const Note before = *m_notes->getById(QStringLiteral("n1"));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    // Taken before the save. The check below allows one second of slack against the stored
    // updatedAt.
    const QDateTime start = QDateTime::currentDateTimeUtc();

    Note saved;
    QCOMPARE(m_notes->saveBody(id, newBody, baseBody, &saved), outcome);

    const Note after = *m_notes->getById(before.id);
    const bool written = outcome == NoteRepository::SaveOutcome::Saved ||
                         outcome == NoteRepository::SaveOutcome::Conflict;
    QCOMPARE(changed.count(), written ? 1 : 0);
    if (!written) {
        QCOMPARE(after.body, before.body);
        QCOMPARE(after.version, before.version);
        QCOMPARE(after.syncStatus, SyncStatus::Synced);
        QCOMPARE(after.updatedAt, Earlier);
        QCOMPARE(m_notes->getAll().size(), 1);
        return;
    }
    QCOMPARE(after.body, newBody);
    // A write raises the version by one, from 3 to 4 here, and marks the note Pending so it is
    // pushed again.
    QCOMPARE(after.version, before.version + 1);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QVERIFY(after.updatedAt >= start.addSecs(-1));
    QCOMPARE(after.modifiedAt, after.updatedAt);
    QCOMPARE(saved.body, newBody);
    QCOMPARE(saved.updatedAt, after.updatedAt);

    // A note in the trash is listed only by getDeleted, so both lists are joined to count every
    // note, trashed or not.
    const QList<Note> all = m_notes->getAll() + m_notes->getDeleted();
    if (outcome == NoteRepository::SaveOutcome::Saved) {
        QCOMPARE(all.size(), 1);
        return;
    }
    // The text stored before the edits is a note of its own, as it was.
    QCOMPARE(all.size(), 2);
    // The order of the two notes is not relied on; the copy is whichever one is not n1.
    const Note copy = all.at(0).id == before.id ? all.at(1) : all.at(0);
    QVERIFY(copy.id != before.id);
    QCOMPARE(copy.body, before.body);
    QCOMPARE(copy.notebookId, before.notebookId);
    // The copy keeps the time of the text it preserves but is Pending, so it is sent like any new
    // note.
    QCOMPARE(copy.updatedAt, Earlier);
    QCOMPARE(copy.syncStatus, SyncStatus::Pending);
    QCOMPARE(copy.isDeleted(), inTrash);
    QCOMPARE(after.isDeleted(), inTrash);
}

// The copy of the moved text and the new body are one unit: when either is
// refused, neither is stored, and nothing is announced.
void TestNoteRepositorySave::refusedWriteLeavesNoCopyBehind_data()
{
    // Each row holds one SQL statement run before the save. The first two rows refuse the copy's
    // insert or the body's update with a trigger that aborts.
    QTest::addColumn<QString>("setup"); // SQL that makes the save fail
    QTest::newRow("copy refused") << "CREATE TRIGGER refuse BEFORE INSERT ON notes "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    QTest::newRow("new body refused") << "CREATE TRIGGER refuse BEFORE UPDATE OF body ON notes "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    // Left by an older program: one more save would wrap the version below zero.
    QTest::newRow("version that cannot be raised")
        << "UPDATE notes SET version = 9223372036854775807";
}

// The base "Older" differs from the stored text, so every row takes the conflict path, where the
// copy is inserted and the body updated. Whichever step fails, the save returns Failed with no
// copy, no new body, no announcement and no transaction left open.
void TestNoteRepositorySave::refusedWriteLeavesNoCopyBehind()
{
    QFETCH(QString, setup);
    addStoredNote();
    QVERIFY(m_fixture->exec(setup));
    const Note before = *m_notes->getById(QStringLiteral("n1"));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    // Captures the log from here on. Only the row that sets the version checks it, for the message
    // naming n1.
    StorageTest::LogCapture log;
    QCOMPARE(
        m_notes->saveBody(before.id, body(QStringLiteral("Typed")), body(QStringLiteral("Older"))),
        NoteRepository::SaveOutcome::Failed);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_notes->getAll().size(), 1);
    QCOMPARE(m_notes->getById(before.id)->body, before.body);
    QCOMPARE(m_notes->getById(before.id)->version, before.version);
    QVERIFY(!m_fixture->database()->isInTransaction());
    if (setup.startsWith(QLatin1String("UPDATE")))
        QVERIFY(log.contains(QStringLiteral("the version of note n1 cannot be raised")));
}

// The slot runs while changed is emitted. It records whether, at that moment, the transaction is
// already closed, both notes are readable and n1 holds the typed body. The first call from a save
// that announced too early, or announced twice, leaves committed false or announced above 1.
void TestNoteRepositorySave::announcedOnceAfterCommit()
{
    const Note before = addStoredNote();
    const QString typed = body(QStringLiteral("Typed"));
    int announced = 0;
    bool committed = false;
    connect(m_notes.get(), &NoteRepository::changed, this, [&] {
        ++announced;
        committed = !m_fixture->database()->isInTransaction() && m_notes->getAll().size() == 2 &&
                    m_notes->getById(before.id)->body == typed;
    });
    QCOMPARE(m_notes->saveBody(before.id, typed, body(QStringLiteral("Older"))),
             NoteRepository::SaveOutcome::Conflict);
    QCOMPARE(announced, 1);
    QVERIFY(committed);
}

QTEST_GUILESS_MAIN(TestNoteRepositorySave)
#include "tst_noterepository_save.moc"
