// SPDX-License-Identifier: MIT
// Notebooks: listing, writing, deleting and restoring.

#include "storage/notebookrepository.h"
#include "tests/storage/storagefixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a notebook with a fixed UTC creation time of 1 February 2024 09:00 and an update time one
// minute later, so read-back times can be compared exactly; every other field keeps the Notebook
// default.
Notebook makeNotebook(const QString &id, const QString &name)
{
    Notebook notebook;
    notebook.id = id;
    notebook.name = name;
    notebook.createdAt = QDateTime(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC);
    notebook.updatedAt = notebook.createdAt.addSecs(60);
    return notebook;
}

// Keeps the repository's order, so comparing the result with a QStringList checks the order of a
// listing and not only its contents.
QStringList names(const QList<Notebook> &notebooks)
{
    QStringList result;
    for (const Notebook &notebook : notebooks)
        result << notebook.name;
    return result;
}

} // namespace

// QtTest calls init() before and cleanup() after each test function, so each test starts on a
// fresh database with no rows left from another.
class TestNotebookRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertAndRead();
    void insertFailures_data();
    void insertFailures();
    void orderOfGetAll();
    void defaultNotebook();
    void update();
    void softDeleteAndRestore();
    void softDeleteIfEmpty_data();
    void softDeleteIfEmpty();
    void countNotes();
    void pendingIncludesTheDeleted();
    void markSyncedOnlyWhatIsUnchanged();

private:
    // Owns the database that the repository is built over.
    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    // Created in init() after the fixture reports ready, and released in cleanup() before the
    // fixture.
    std::unique_ptr<NotebookRepository> m_notebooks;
};

// If the fixture is not ready, QVERIFY returns early, so the repository is never built over a
// database that could not be set up.
void TestNotebookRepository::init()
{
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_notebooks = std::make_unique<NotebookRepository>(m_fixture->database());
}

void TestNotebookRepository::cleanup()
{
    // The repository is reset first because it was handed the fixture's database; reversing the
    // two resets would leave it briefly holding a database already torn down.
    m_notebooks.reset();
    m_fixture.reset();
}

// Every field written by insert is read back unchanged, and a successful insert emits changed
// exactly once.
void TestNotebookRepository::insertAndRead()
{
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);
    Notebook notebook = makeNotebook("nb1", "Work");
    notebook.isShared = true;
    notebook.ownerId = "owner";
    notebook.version = 4;
    notebook.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notebooks->insert(notebook));
    QCOMPARE(changed.count(), 1);

    const std::optional<Notebook> read = m_notebooks->getById("nb1");
    QVERIFY(read);
    QCOMPARE(read->name, QStringLiteral("Work"));
    QVERIFY(read->isShared && !read->isDefault);
    QCOMPARE(read->ownerId, QStringLiteral("owner"));
    QCOMPARE(read->createdAt, notebook.createdAt);
    QCOMPARE(read->updatedAt, notebook.updatedAt);
    QVERIFY(!read->deletedAt);
    QCOMPARE(read->version, 4);
    QCOMPARE(read->syncStatus, SyncStatus::Synced);

    // A notebook whose owner was never set is stored with owner_id NULL, checked on the table
    // directly because getById would show it only as an empty string.
    QVERIFY(m_notebooks->insert(makeNotebook("nb2", "Home")));
    QVERIFY(m_fixture->scalar("SELECT owner_id FROM notebooks WHERE id = 'nb2'").isNull());
    // An unknown id and an empty id both give an empty optional rather than a default notebook.
    QVERIFY(!m_notebooks->getById("missing"));
    QVERIFY(!m_notebooks->getById(""));
}

// Each row is a notebook that insert must refuse: an id that is already stored, a null name and an
// invalid update time.
void TestNotebookRepository::insertFailures_data()
{
    QTest::addColumn<Notebook>("notebook");
    QTest::newRow("an id that exists") << makeNotebook("taken", "Again");
    Notebook noName = makeNotebook("no-name", QString());
    QTest::newRow("a null name") << noName;
    Notebook noTime = makeNotebook("no-time", "x");
    noTime.updatedAt = QDateTime();
    QTest::newRow("an invalid update time") << noTime;
}

void TestNotebookRepository::insertFailures()
{
    QFETCH(Notebook, notebook);
    // The notebook "taken" is inserted here, in each run, so the first data row collides with it.
    QVERIFY(m_notebooks->insert(makeNotebook("taken", "First")));
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);
    // ignoreMessage both silences the warning and requires it: the test fails if the refused
    // insert logs nothing that matches.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^NotebookRepository::insert failed: .+"));
    QVERIFY(!m_notebooks->insert(notebook));
    // A refused insert announces nothing and leaves the earlier row as it was, even when the ids
    // collide.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_notebooks->getById("taken")->name, QStringLiteral("First"));
}

// getAll sorts the flagged default notebook first and the rest by the byte values of their names,
// so "Banana" (B is 0x42) comes before "apple" (a is 0x61).
void TestNotebookRepository::orderOfGetAll()
{
    for (const Notebook &notebook :
         {makeNotebook("1", "cherry"), makeNotebook("2", "apple"), makeNotebook("3", "Banana")})
        QVERIFY(m_notebooks->insert(notebook));
    // Byte order: capitals before small letters.
    QCOMPARE(names(m_notebooks->getAll()), QStringList({"Banana", "apple", "cherry"}));

    // "zz Default" would sort last by name; being flagged default puts it first instead.
    Notebook legacy = makeNotebook("4", "zz Default");
    legacy.isDefault = true;
    QVERIFY(m_notebooks->insert(legacy));
    QCOMPARE(names(m_notebooks->getAll()).first(), QStringLiteral("zz Default"));
}

// Only databases from before the notebook reference was dropped had a default notebook; a
// deleted one is no longer the default.
void TestNotebookRepository::defaultNotebook()
{
    // With no flagged notebook, getDefault gives an empty optional rather than any stored
    // notebook.
    QVERIFY(m_notebooks->insert(makeNotebook("1", "Work")));
    QVERIFY(!m_notebooks->getDefault());

    // This notebook is flagged default and soft-deleted at once; getDefault still finds nothing,
    // so deletion outweighs the flag.
    Notebook deleted = makeNotebook("2", "a Deleted default");
    deleted.isDefault = true;
    deleted.deletedAt = deleted.updatedAt;
    QVERIFY(m_notebooks->insert(deleted));
    QVERIFY(!m_notebooks->getDefault());

    // Two live notebooks are flagged; getDefault picks "b Default" (id 4) over "zz Default" by
    // name order, the same order in which getAll lists them.
    for (const auto &[id, name] : {std::pair("3", "zz Default"), std::pair("4", "b Default")}) {
        Notebook flagged = makeNotebook(id, name);
        flagged.isDefault = true;
        QVERIFY(m_notebooks->insert(flagged));
    }
    QCOMPARE(m_notebooks->getDefault()->id, QStringLiteral("4"));
    QCOMPARE(m_notebooks->getDefault()->id, m_notebooks->getAll().first().id);
}

// update writes the name, update time, version and sync status but keeps the stored creation time;
// a refused write emits nothing.
void TestNotebookRepository::update()
{
    const Notebook original = makeNotebook("nb1", "Old name");
    QVERIFY(m_notebooks->insert(original));
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);

    Notebook notebook = original;
    notebook.name = "New name";
    notebook.createdAt = original.createdAt.addYears(-1); // never written by update
    notebook.updatedAt = original.updatedAt.addSecs(3600);
    notebook.version = 2;
    notebook.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notebooks->update(notebook));
    QCOMPARE(changed.count(), 1);
    const Notebook read = *m_notebooks->getById("nb1");
    QCOMPARE(read.name, QStringLiteral("New name"));
    QCOMPARE(read.createdAt, original.createdAt);
    QCOMPARE(read.updatedAt, notebook.updatedAt);
    QCOMPARE(read.version, 2);

    // A null name is refused with a warning, and the signal count stays at the one change from the
    // first update.
    notebook.name = QString();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^NotebookRepository::update failed: .+"));
    QVERIFY(!m_notebooks->update(notebook));
    QCOMPARE(changed.count(), 1);
}

// softDelete hides a notebook from getAll but getById still returns it, with deletedAt set and a
// Synced status reset to Pending so the deletion is pushed.
void TestNotebookRepository::softDeleteAndRestore()
{
    Notebook notebook = makeNotebook("nb1", "Trip");
    notebook.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notebooks->insert(notebook));
    // The note row is written by SQL with placeholder times, because only its notebook_id is
    // checked after the notebook is deleted.
    QVERIFY(m_fixture->exec("INSERT INTO notes (id, notebook_id, body, created_at, updated_at, "
                            "modified_at) VALUES ('n1', 'nb1', '[]', 'x', 'x', 'x')"));
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);

    QVERIFY(m_notebooks->softDelete("nb1"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_notebooks->getAll().isEmpty());
    const Notebook deleted = *m_notebooks->getById("nb1");
    QVERIFY(deleted.isDeleted());
    QCOMPARE(deleted.syncStatus, SyncStatus::Pending);
    // Its notes are the callers' business.
    QCOMPARE(m_fixture->scalar("SELECT notebook_id FROM notes WHERE id = 'n1'").toString(),
             QStringLiteral("nb1"));

    // restore brings the notebook back into getAll and emits a second change.
    QVERIFY(m_notebooks->restore("nb1"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(names(m_notebooks->getAll()), QStringList({"Trip"}));

    // A notebook that is not stored: nothing written, nothing announced.
    QVERIFY(!m_notebooks->softDelete("unknown"));
    QVERIFY(!m_notebooks->restore("unknown"));
    // A copy of a stored notebook given an id that is not stored is refused by update; the pattern
    // ".*unknown" requires the warning to name that id.
    Notebook unknown = *m_notebooks->getById("nb1");
    unknown.id = QStringLiteral("unknown");
    unknown.name = QStringLiteral("Renamed");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^NotebookRepository::update failed: .*unknown"));
    QVERIFY(!m_notebooks->update(unknown));
    // None of the three refused writes emitted a change, so the count is still the two from the
    // delete and the restore.
    QCOMPARE(changed.count(), 2);
    QVERIFY(!m_notebooks->getById("unknown"));
    QCOMPARE(names(m_notebooks->getAll()), QStringList({"Trip"}));
}

// The note column picks what nb1 holds: "" nothing, "kept" a live note, "trashed" a note whose
// deleted_at is set; deletedBefore soft-deletes nb1 before the call.
void TestNotebookRepository::softDeleteIfEmpty_data()
{
    QTest::addColumn<QString>("note"); // the note filed in the notebook: "", "kept", "trashed"
    QTest::addColumn<bool>("deletedBefore");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("empty: deleted") << "" << false << true;
    QTest::newRow("holding a note: kept") << "kept" << false << false;
    QTest::newRow("holding a note in the trash: kept") << "trashed" << false << false;
    // A notebook that is already deleted is not written again: the call returns false and nothing
    // is announced.
    QTest::newRow("deleted already: nothing written") << "" << true << false;
}

// A notebook is deleted only while no note at all is filed in it, and then as softDelete()
// does it: pending for the sync, announced.
void TestNotebookRepository::softDeleteIfEmpty()
{
    QFETCH(QString, note);
    QFETCH(bool, deletedBefore);
    QFETCH(bool, deleted);
    Notebook notebook = makeNotebook("nb1", "Trip");
    notebook.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notebooks->insert(notebook));
    // nb2 and its note show that softDeleteIfEmpty counts only the notes filed in the notebook it
    // is given.
    QVERIFY(m_notebooks->insert(makeNotebook("nb2", "Other")));
    // A note of another notebook counts for nothing here.
    QVERIFY(m_fixture->exec("INSERT INTO notes (id, notebook_id, body, created_at, updated_at, "
                            "modified_at) VALUES ('other', 'nb2', '[]', 'x', 'x', 'x')"));
    if (!note.isEmpty()) {
        // deleted_at is set to the text 'trashed' or NULL; a trashed note still keeps nb1 from
        // being deleted, unlike countNotes, which leaves such a note out.
        QVERIFY(m_fixture->exec(
            QStringLiteral("INSERT INTO notes (id, notebook_id, body, created_at, updated_at, "
                           "modified_at, deleted_at) VALUES ('n1', 'nb1', '[]', 'x', 'x', 'x', "
                           "%1)")
                .arg(note == QLatin1String("trashed") ? QStringLiteral("'trashed'")
                                                      : QStringLiteral("NULL"))));
    }
    // before is read after the optional delete, so the else branch checks only what
    // softDeleteIfEmpty itself wrote.
    if (deletedBefore)
        QVERIFY(m_notebooks->softDelete("nb1"));
    const Notebook before = *m_notebooks->getById("nb1");
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);

    // For the row "holding a note in the trash", n1 has deleted_at 'trashed', so the call returns
    // false, no change is emitted and nb1 stays live and Synced.
    QCOMPARE(m_notebooks->softDeleteIfEmpty("nb1"), deleted);
    QCOMPARE(changed.count(), deleted ? 1 : 0);
    const Notebook after = *m_notebooks->getById("nb1");
    if (deleted) {
        QVERIFY(after.isDeleted());
        QCOMPARE(after.syncStatus, SyncStatus::Pending);
    } else {
        QCOMPARE(after.deletedAt, before.deletedAt);
        QCOMPARE(after.syncStatus, before.syncStatus);
    }
    // The call on nb1 never touches nb2, and an unknown id is reported as not deleted.
    QVERIFY(!m_notebooks->getById("nb2")->isDeleted());
    QVERIFY(!m_notebooks->softDeleteIfEmpty("unknown"));
}

// Notes are written by SQL without any notebook rows, so countNotes reads only the notes table.
void TestNotebookRepository::countNotes()
{
    QVERIFY(m_fixture->exec("INSERT INTO notes (id, notebook_id, body, created_at, updated_at, "
                            "modified_at, deleted_at) VALUES "
                            "('a', 'nb1', '[]', 'x', 'x', 'x', NULL), "
                            "('b', 'nb1', '[]', 'x', 'x', 'x', NULL), "
                            "('c', 'nb1', '[]', 'x', 'x', 'x', 'trashed'), "
                            "('d', 'nb2', '[]', 'x', 'x', 'x', NULL), "
                            "('e', '', '[]', 'x', 'x', 'x', NULL)"));
    // nb1 holds a and b live and c trashed, giving 2; the note filed under '' counts toward no
    // notebook, and an unknown id gives 0.
    QCOMPARE(m_notebooks->countNotes("nb1"), 2);
    QCOMPARE(m_notebooks->countNotes("nb2"), 1);
    QCOMPARE(m_notebooks->countNotes("none"), 0);

    // A count that cannot be read is none.
    QVERIFY(m_fixture->exec("ALTER TABLE notes RENAME TO gone"));
    QCOMPARE(m_notebooks->countNotes("nb1"), 0);
}

// getPending returns every notebook still marked Pending, the soft-deleted "b" included but not
// the Synced "s", in getAll's order: the default first, then "Alpha" before "beta" by byte order.
void TestNotebookRepository::pendingIncludesTheDeleted()
{
    Notebook synced = makeNotebook("s", "Already there");
    synced.syncStatus = SyncStatus::Synced;
    Notebook legacy = makeNotebook("d", "zz Default");
    legacy.isDefault = true;
    for (const Notebook &notebook :
         {makeNotebook("b", "beta"), makeNotebook("a", "Alpha"), synced, legacy})
        QVERIFY(m_notebooks->insert(notebook));
    QVERIFY(m_notebooks->softDelete("b"));
    QCOMPARE(names(m_notebooks->getPending()), QStringList({"zz Default", "Alpha", "beta"}));
}

// markSyncedIfUnchanged marks a notebook only while the stored row still matches the snapshot that
// was pushed.
void TestNotebookRepository::markSyncedOnlyWhatIsUnchanged()
{
    QVERIFY(m_notebooks->insert(makeNotebook("nb1", "Sent")));
    const Notebook pushed = *m_notebooks->getById("nb1");
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);

    Notebook renamed = pushed;
    renamed.name = QStringLiteral("Renamed meanwhile");
    QVERIFY(m_notebooks->update(renamed));
    // The stored name differs from the snapshot, so nothing is marked: the status stays Pending
    // and the only change announced is the rename.
    QVERIFY(!m_notebooks->markSyncedIfUnchanged(pushed, 5));
    QCOMPARE(m_notebooks->getById("nb1")->syncStatus, SyncStatus::Pending);
    QCOMPARE(changed.count(), 1); // the rename only

    QVERIFY(m_notebooks->softDelete("nb1"));
    const Notebook trashed = *m_notebooks->getById("nb1");
    changed.clear();
    QVERIFY(m_notebooks->restore("nb1"));
    // trashed was read while the notebook was deleted; after the restore its deletedAt no longer
    // matches, so it is refused.
    QVERIFY(!m_notebooks->markSyncedIfUnchanged(trashed, 6)); // restored since
    QCOMPARE(changed.count(), 1);
    // A snapshot of the current row is accepted: status Synced, version 6, the renamed name kept,
    // and, unlike the refusals, a change emitted.
    QVERIFY(m_notebooks->markSyncedIfUnchanged(*m_notebooks->getById("nb1"), 6));
    QCOMPARE(changed.count(), 2);
    const Notebook stored = *m_notebooks->getById("nb1");
    QCOMPARE(stored.syncStatus, SyncStatus::Synced);
    QCOMPARE(stored.version, 6);
    QCOMPARE(stored.name, QStringLiteral("Renamed meanwhile"));
}

QTEST_GUILESS_MAIN(TestNotebookRepository)
#include "tst_notebookrepository.moc"
