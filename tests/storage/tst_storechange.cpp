// SPDX-License-Identifier: MIT
#include "storage/storechange.h"

#include "storage/database.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/sqlsavepoint.h"
#include "tests/storage/storagefixture.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

#include <memory>

using StorageTest::StorageFixture;

namespace {

// Each note's body holds its id, so notes differ from one another; all three times are the same
// moment.
Note makeNote(const QString &id)
{
    Note note;
    note.id = id;
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(id);
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

Notebook makeNotebook(const QString &id)
{
    Notebook notebook;
    notebook.id = id;
    notebook.name = id;
    notebook.createdAt = QDateTime::currentDateTimeUtc();
    notebook.updatedAt = notebook.createdAt;
    return notebook;
}

// The StoreChange carried as the only argument of the spy's emission number `index`.
StoreChange changeAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<StoreChange>();
}

using Ids = QSet<QString>;

/// A transaction begun through the database, or on its connection directly (as a writer
/// that knows only the connection does).
struct Transaction
{
    // Not owned; the fixture's database, alive for the whole test.
    Database *database;
    // True to use the QSqlDatabase calls directly, bypassing Database's own transaction calls, so
    // the repositories must notice the transaction by other means.
    bool onConnection;

    bool begin() const
    {
        QSqlDatabase db = database->db();
        return onConnection ? db.transaction() : database->transaction();
    }
    bool commit() const
    {
        QSqlDatabase db = database->db();
        return onConnection ? db.commit() : database->commit();
    }
    bool rollback() const
    {
        QSqlDatabase db = database->db();
        return onConnection ? db.rollback() : database->rollback();
    }
};

} // namespace

/**
 * The repositories' announcements: each write once it has taken effect, the writes of a
 * transaction together after its commit and never after its rollback, with the origin and
 * writer of the scope they were made in.
 */
class TestStoreChange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeOutsideATransactionIsAnnouncedAtOnce();
    void transactionIsAnnouncedOnceAfterCommit_data();
    void transactionIsAnnouncedOnceAfterCommit();
    void rolledBackTransactionIsNeverAnnounced_data();
    void rolledBackTransactionIsNeverAnnounced();
    void nestedUnitsAreAnnouncedAfterTheOutermost_data();
    void nestedUnitsAreAnnouncedAfterTheOutermost();
    void changeCarriesItsOrigin_data();
    void changeCarriesItsOrigin();
    void sourcesOfOneTransactionAreAnnouncedApart();
    void changeMadeElsewhereIsAnnouncedAsGiven();
    void listenersWriteAsThemselves_data();
    void listenersWriteAsThemselves();
    void mergeKeepsTheLastStateOfARow_data();
    void mergeKeepsTheLastStateOfARow();
    void todoSettingIsAnnouncedAsALocalChange();
    void localSettingsMerge_data();
    void localSettingsMerge();
    void namedNoteSignalsComeWithEveryChange_data();
    void namedNoteSignalsComeWithEveryChange();
    void namedNotebookSignalsComeWithEveryChange();

private:
    // The data rows shared by the tests that must hold both for transactions begun through
    // Database and for those begun on the connection.
    void addTransactionRows();

    std::unique_ptr<StorageFixture> m_fixture;
    std::unique_ptr<NoteRepository> m_notes;
    std::unique_ptr<NotebookRepository> m_notebooks;
};

void TestStoreChange::init()
{
    m_fixture = std::make_unique<StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_notes = std::make_unique<NoteRepository>(m_fixture->database());
    m_notebooks = std::make_unique<NotebookRepository>(m_fixture->database());
}

void TestStoreChange::cleanup()
{
    m_notebooks.reset();
    m_notes.reset();
    m_fixture.reset();
}

void TestStoreChange::addTransactionRows()
{
    QTest::addColumn<bool>("onConnection");
    QTest::newRow("transaction of the database") << false;
    QTest::newRow("transaction begun on the connection") << true;
}

void TestStoreChange::writeOutsideATransactionIsAnnouncedAtOnce()
{
    // With no transaction open, each write is announced at once, within the call, with User as the
    // origin when no scope says otherwise.
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(m_notes->insert(makeNote("a")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).stored, Ids({"a"}));
    QCOMPARE(changeAt(changed, 0).origin, ChangeOrigin::User);

    QVERIFY(m_notes->softDelete("a"));
    QCOMPARE(changed.count(), 2);
    // Moving a note to the trash is reported in `trashed`.
    QCOMPARE(changeAt(changed, 1).trashed, Ids({"a"}));
}

void TestStoreChange::transactionIsAnnouncedOnceAfterCommit_data()
{
    addTransactionRows();
}

void TestStoreChange::transactionIsAnnouncedOnceAfterCommit()
{
    QFETCH(bool, onConnection);
    QVERIFY(m_notes->insert(makeNote("old")));
    QSignalSpy notesChanged(m_notes.get(), &NoteRepository::changed);
    QSignalSpy notebooksChanged(m_notebooks.get(), &NotebookRepository::changed);

    const Transaction transaction{m_fixture->database(), onConnection};
    QVERIFY(transaction.begin());
    QVERIFY(m_notes->insert(makeNote("a")));
    Note b = makeNote("b");
    QVERIFY(m_notes->insert(b));
    b.body = QStringLiteral(R"([{"insert":"b changed\n"}])");
    QVERIFY(m_notes->update(b));
    QVERIFY(m_notes->softDelete("old"));
    QVERIFY(m_notebooks->insert(makeNotebook("nb")));
    // Listeners that read the store now would see rows that may still be undone.
    QCOMPARE(notesChanged.count(), 0);
    QCOMPARE(notebooksChanged.count(), 0);
    QVERIFY(transaction.commit());

    // A transaction begun on the connection is seen through SQLite's commit hook, and
    // announced as soon as the event loop runs.
    QTRY_COMPARE(notesChanged.count(), 1);
    // Notes inserted and then updated appear once, since the ids form a set; the trashed note is
    // listed as stored as well as trashed.
    QCOMPARE(changeAt(notesChanged, 0).stored, Ids({"a", "b", "old"}));
    QCOMPARE(changeAt(notesChanged, 0).trashed, Ids({"old"}));
    QCOMPARE(notebooksChanged.count(), 1);
    QCOMPARE(changeAt(notebooksChanged, 0).stored, Ids({"nb"}));

    // The next write is announced alone.
    QVERIFY(m_notes->insert(makeNote("c")));
    // After the commit, the next write is announced within its own call again, not held back.
    QCOMPARE(notesChanged.count(), 2);
    QCOMPARE(changeAt(notesChanged, 1).stored, Ids({"c"}));
}

void TestStoreChange::rolledBackTransactionIsNeverAnnounced_data()
{
    addTransactionRows();
}

void TestStoreChange::rolledBackTransactionIsNeverAnnounced()
{
    QFETCH(bool, onConnection);
    QVERIFY(m_notes->insert(makeNote("kept")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    const Transaction transaction{m_fixture->database(), onConnection};
    QVERIFY(transaction.begin());
    QVERIFY(m_notes->insert(makeNote("undone")));
    // This purge is undone by the rollback, and the next lines check that it is never announced.
    QVERIFY(m_notes->hardDelete("kept"));
    QVERIFY(transaction.rollback());
    QVERIFY(m_notes->getById("kept"));

    // A write after the rollback runs whatever was left due before its own announcement:
    // only it is announced.
    QVERIFY(m_notes->insert(makeNote("later")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).stored, Ids({"later"}));
    // `purged` is empty: the rolled-back purge of "kept" left nothing behind to be announced
    // later.
    QVERIFY(changeAt(changed, 0).purged.isEmpty());

    // Nor does anything of it come with the commit of a later transaction.
    QVERIFY(transaction.begin());
    QVERIFY(m_notes->insert(makeNote("committed")));
    QVERIFY(transaction.commit());
    // QTRY_COMPARE is needed because a commit made on the connection may be announced only when
    // the event loop runs.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changeAt(changed, 1).stored, Ids({"committed"}));
    QVERIFY(changeAt(changed, 1).purged.isEmpty());
}

void TestStoreChange::nestedUnitsAreAnnouncedAfterTheOutermost_data()
{
    addTransactionRows();
}

// A writer's own unit of work inside a caller's transaction (an import batch within a larger
// one) is a savepoint: its release commits nothing, and announces nothing.
void TestStoreChange::nestedUnitsAreAnnouncedAfterTheOutermost()
{
    QFETCH(bool, onConnection);
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    const Transaction transaction{m_fixture->database(), onConnection};
    QVERIFY(transaction.begin());
    {
        // The savepoint is released before the outer transaction ends; its writes stay pending
        // with the outer one.
        SqlSavepoint inner(m_fixture->database()->db(), QStringLiteral("inner"));
        QVERIFY(inner.isActive());
        QVERIFY(m_notes->insert(makeNote("a")));
        // insertAll() returns one flag per note; two true flags mean both notes were written.
        QVERIFY(m_notes->insertAll({makeNote("b"), makeNote("c")}).count(true) == 2);
        QVERIFY(inner.release());
    }
    // Only a database transaction can be begun once; the second one joins the first.
    QVERIFY(!m_fixture->database()->transaction());
    QVERIFY(m_notes->insert(makeNote("d")));
    // Running the event loop delivers any queued announcement, so a count of zero shows that none
    // was pending.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);

    QVERIFY(transaction.commit());
    QTRY_COMPARE(changed.count(), 1);
    // All writes of the outer transaction, those inside the savepoint included, come in a single
    // change after its commit.
    QCOMPARE(changeAt(changed, 0).stored, Ids({"a", "b", "c", "d"}));
}

void TestStoreChange::changeCarriesItsOrigin_data()
{
    QTest::addColumn<ChangeOrigin>("origin");
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("the user's save") << ChangeOrigin::User << false;
    QTest::newRow("a pulled note") << ChangeOrigin::Sync << true;
    QTest::newRow("an imported note") << ChangeOrigin::Import << true;
    QTest::newRow("a restored note") << ChangeOrigin::Restore << true;
    QTest::newRow("a pulled note, alone") << ChangeOrigin::Sync << false;
}

void TestStoreChange::changeCarriesItsOrigin()
{
    QFETCH(ChangeOrigin, origin);
    QFETCH(bool, inTransaction);
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    Database *database = m_fixture->database();
    // Only the address of `writer` is used, as a token that the change must carry back.
    const int writer = 0;

    if (inTransaction)
        QVERIFY(database->transaction());
    {
        // The scope sets the origin and writer for writes made while it is alive, and its end
        // restores the previous ones.
        const ChangeScope scope(database, origin, &writer);
        QVERIFY(m_notes->insert(makeNote("a")));
    }
    // The scope that was open at the write counts, not the one open at the commit.
    QCOMPARE(database->changeOrigin(), ChangeOrigin::User);
    if (inTransaction)
        QVERIFY(database->commit());

    // Outside a transaction the change comes while the scope is open; inside one it comes at the
    // commit, still with the origin and writer recorded at the write.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).origin, origin);
    QCOMPARE(changeAt(changed, 0).writer, static_cast<const void *>(&writer));

    // Without a scope, the next write is the user's again.
    QVERIFY(m_notes->insert(makeNote("b")));
    QCOMPARE(changeAt(changed, 1).origin, ChangeOrigin::User);
    // A write with no scope carries a null writer.
    QVERIFY(!changeAt(changed, 1).writer);
}

void TestStoreChange::sourcesOfOneTransactionAreAnnouncedApart()
{
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    Database *database = m_fixture->database();
    QVERIFY(database->transaction());
    QVERIFY(m_notes->insert(makeNote("typed")));
    {
        const ChangeScope sync(database, ChangeOrigin::Sync);
        QVERIFY(m_notes->insert(makeNote("pulled")));
        {
            // The innermost scope holds, and the outer one again after it.
            const ChangeScope import(database, ChangeOrigin::Import);
            QVERIFY(m_notes->insert(makeNote("imported")));
        }
        QVERIFY(m_notes->insert(makeNote("pulled too")));
    }
    QVERIFY(m_notes->insert(makeNote("typed too")));
    QVERIFY(database->commit());

    // Writes interleaved in one transaction are grouped by origin into three changes, User first,
    // then Sync, then Import, each with only its own notes.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changeAt(changed, 0).origin, ChangeOrigin::User);
    QCOMPARE(changeAt(changed, 0).stored, Ids({"typed", "typed too"}));
    QCOMPARE(changeAt(changed, 1).origin, ChangeOrigin::Sync);
    QCOMPARE(changeAt(changed, 1).stored, Ids({"pulled", "pulled too"}));
    QCOMPARE(changeAt(changed, 2).origin, ChangeOrigin::Import);
    QCOMPARE(changeAt(changed, 2).stored, Ids({"imported"}));
}

// Notes written on another connection (an import on a worker) are announced here once that
// has committed, as the writer says.
void TestStoreChange::changeMadeElsewhereIsAnnouncedAsGiven()
{
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    StoreChange imported;
    imported.origin = ChangeOrigin::Import;
    imported.stored = {"x", "y"};

    // A change made on another connection is announced at once and as given, when no transaction
    // is open here.
    m_notes->announce(imported);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).origin, ChangeOrigin::Import);
    QCOMPARE(changeAt(changed, 0).stored, Ids({"x", "y"}));

    // While a transaction is open here, it waits for that like the repository's own.
    QVERIFY(m_fixture->database()->transaction());
    // While a transaction is open here, the given change is held until that transaction commits.
    m_notes->announce(imported);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_fixture->database()->commit());
    QCOMPARE(changed.count(), 2);
}

void TestStoreChange::listenersWriteAsThemselves_data()
{
    addTransactionRows();
}

// A window that stores its own typing when it hears of a pulled note writes as the user,
// not as the sync whose announcement it is reacting to.
void TestStoreChange::listenersWriteAsThemselves()
{
    QFETCH(bool, onConnection);
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QObject listener;
    int reactions = 0;
    // The listener writes a new note, numbered 1 and then 2, each time it hears of a change from
    // Sync.
    connect(m_notes.get(), &NoteRepository::changed, &listener, [&](const StoreChange &change) {
        if (change.origin == ChangeOrigin::Sync)
            QVERIFY(m_notes->insert(makeNote(QString::number(++reactions))));
    });

    // Announced at once, inside the scope.
    {
        // `this` serves as the writer token of the scope.
        const ChangeScope scope(m_fixture->database(), ChangeOrigin::Sync, this);
        QVERIFY(m_notes->insert(makeNote("pulled")));
    }
    // Announced after a commit, which may itself run inside a scope.
    const Transaction transaction{m_fixture->database(), onConnection};
    QVERIFY(transaction.begin());
    {
        const ChangeScope scope(m_fixture->database(), ChangeOrigin::Sync, this);
        QVERIFY(m_notes->insert(makeNote("pulled later")));
        // The commit, and so the announcement, happens while the Sync scope is still open.
        QVERIFY(transaction.commit());
    }

    // Four changes: "pulled", the reaction "1", "pulled later", the reaction "2"; the reactions,
    // at positions 1 and 3, are written by the user with no writer, even though they run inside
    // the Sync scope.
    QTRY_COMPARE(changed.count(), 4);
    QCOMPARE(changeAt(changed, 1).stored, Ids({"1"}));
    QCOMPARE(changeAt(changed, 3).stored, Ids({"2"}));
    for (int index : {1, 3}) {
        QCOMPARE(changeAt(changed, index).origin, ChangeOrigin::User);
        QVERIFY(!changeAt(changed, index).writer);
    }
}

void TestStoreChange::mergeKeepsTheLastStateOfARow_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<Ids>("stored");
    QTest::addColumn<Ids>("trashed");
    QTest::addColumn<Ids>("purged");
    QTest::newRow("trashed, then restored")
        << QStringList{"trash", "restore"} << Ids{"n"} << Ids{} << Ids{};
    QTest::newRow("restored, then trashed")
        << QStringList{"restore", "trash"} << Ids{"n"} << Ids{"n"} << Ids{};
    QTest::newRow("trashed, then purged")
        << QStringList{"trash", "purge"} << Ids{} << Ids{} << Ids{"n"};
    QTest::newRow("purged, then stored again")
        << QStringList{"purge", "insert"} << Ids{"n"} << Ids{} << Ids{};
}

void TestStoreChange::mergeKeepsTheLastStateOfARow()
{
    QFETCH(QStringList, writes);
    QFETCH(Ids, stored);
    QFETCH(Ids, trashed);
    QFETCH(Ids, purged);
    // The note is made before the spy starts, so its insert is not counted.
    QVERIFY(m_notes->insert(makeNote("n")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    QVERIFY(m_fixture->database()->transaction());
    for (const QString &write : std::as_const(writes)) {
        if (write == "trash")
            QVERIFY(m_notes->softDelete("n"));
        else if (write == "restore")
            QVERIFY(m_notes->restore("n"));
        else if (write == "purge")
            QVERIFY(m_notes->hardDelete("n"));
        else
            QVERIFY(m_notes->insert(makeNote("n")));
    }
    QVERIFY(m_fixture->database()->commit());

    // However many writes, the transaction is announced as a single change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).stored, stored);
    QCOMPARE(changeAt(changed, 0).trashed, trashed);
    QCOMPARE(changeAt(changed, 0).purged, purged);
}

// The setting is written like any other column: the views of the note and the to-do lists
// hear of it, and the change says that the sync service has nothing to learn.
void TestStoreChange::todoSettingIsAnnouncedAsALocalChange()
{
    QVERIFY(m_notes->insert(makeNote("n")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    QVERIFY(m_notes->setIncludeInTodos("n", false));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).stored, Ids{"n"});
    // A change to the to-do setting alone is listed in `localSettings`, and so does not reach the
    // service.
    QCOMPARE(changeAt(changed, 0).localSettings, Ids{"n"});
    QVERIFY(!changeAt(changed, 0).reachesService());
    QVERIFY(!m_notes->includeInTodos("n"));

    // A setting the store refuses (no such note) is not announced.
    QVERIFY(!m_notes->setIncludeInTodos("no-such-note", false));
    QCOMPARE(changed.count(), 1);
}

void TestStoreChange::localSettingsMerge_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<Ids>("stored");
    QTest::addColumn<Ids>("localSettings");
    QTest::addColumn<bool>("reachesService");
    QTest::newRow("setting alone") << QStringList{"setting"} << Ids{"n"} << Ids{"n"} << false;
    // The setting stays a local change only when no other write touched the same note; any other
    // write to that note removes it from `localSettings` and the change reaches the service.
    QTest::newRow("setting, then a move")
        << QStringList{"setting", "update"} << Ids{"n"} << Ids{} << true;
    QTest::newRow("a move, then the setting")
        << QStringList{"update", "setting"} << Ids{"n"} << Ids{} << true;
    QTest::newRow("setting of one note, a move of another")
        << QStringList{"setting", "other"} << Ids{"n", "o"} << Ids{"n"} << true;
    // Purging after the setting leaves neither stored nor local ids, yet the change still reaches
    // the service.
    QTest::newRow("setting, then purged")
        << QStringList{"setting", "purge"} << Ids{} << Ids{} << true;
}

void TestStoreChange::localSettingsMerge()
{
    QFETCH(QStringList, writes);
    QFETCH(Ids, stored);
    QFETCH(Ids, localSettings);
    QFETCH(bool, reachesService);
    QVERIFY(m_notes->insert(makeNote("n")));
    QVERIFY(m_notes->insert(makeNote("o")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    QVERIFY(m_fixture->database()->transaction());
    for (const QString &write : std::as_const(writes)) {
        if (write == "setting")
            QVERIFY(m_notes->setIncludeInTodos("n", false));
        else if (write == "update")
            QVERIFY(m_notes->moveToNotebook("n", QString()));
        else if (write == "other")
            QVERIFY(m_notes->moveToNotebook("o", QString()));
        else
            QVERIFY(m_notes->hardDelete("n"));
    }
    QVERIFY(m_fixture->database()->commit());

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changeAt(changed, 0).stored, stored);
    QCOMPARE(changeAt(changed, 0).localSettings, localSettings);
    QCOMPARE(changeAt(changed, 0).reachesService(), reachesService);
}

void TestStoreChange::namedNoteSignalsComeWithEveryChange_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("heard");
    const QStringList plain{"changed", "notesChanged"};
    QTest::newRow("insert") << "insert" << plain;
    QTest::newRow("update") << "update" << plain;
    QTest::newRow("move") << "move" << plain;
    QTest::newRow("restore") << "restore" << plain;
    QTest::newRow("to-do setting") << "setting" << plain;
    // The named deletion signal comes before `changed` and `notesChanged`.
    QTest::newRow("trash: noteDeleted first")
        << "trash" << QStringList{"noteDeleted n", "changed", "notesChanged"};
    QTest::newRow("purge: notePurged first")
        << "purge" << QStringList{"notePurged n", "changed", "notesChanged"};
    QTest::newRow("emitNotesChanged: a change of no note") << "emit" << plain;
    // Marking a note synced writes sync bookkeeping only and emits none of the four signals.
    QTest::newRow("sync bookkeeping: nothing") << "markSynced" << QStringList{};
}

void TestStoreChange::namedNoteSignalsComeWithEveryChange()
{
    QFETCH(QString, write);
    QFETCH(QStringList, heard);
    // The note is made before the listeners connect, except in the insert row, where that insert
    // is the write under test.
    if (write != "insert")
        QVERIFY(m_notes->insert(makeNote("n")));
    QStringList log;
    NoteRepository *notes = m_notes.get();
    // Each signal appends to the log as it is emitted, so the log keeps the order in which they
    // came.
    connect(notes, &NoteRepository::changed, this, [&log] { log << "changed"; });
    connect(notes, &NoteRepository::notesChanged, this, [&log] { log << "notesChanged"; });
    connect(notes, &NoteRepository::noteDeleted, this,
            [&log](const QString &id) { log << "noteDeleted " + id; });
    connect(notes, &NoteRepository::notePurged, this,
            [&log](const QString &id) { log << "notePurged " + id; });
    QSignalSpy changed(notes, &NoteRepository::changed);

    if (write == "insert") {
        QVERIFY(notes->insert(makeNote("n")));
    } else if (write == "update") {
        Note note = *notes->getById("n");
        note.body = QStringLiteral(R"([{"insert":"changed\n"}])");
        QVERIFY(notes->update(note));
    } else if (write == "move") {
        QVERIFY(notes->moveToNotebook("n", QString()));
    } else if (write == "restore") {
        QVERIFY(notes->restore("n"));
    } else if (write == "setting") {
        QVERIFY(notes->setIncludeInTodos("n", false));
    } else if (write == "trash") {
        QVERIFY(notes->softDelete("n"));
    } else if (write == "purge") {
        QVERIFY(notes->hardDelete("n"));
    } else if (write == "emit") {
        notes->emitNotesChanged();
    } else {
        QVERIFY(notes->markSynced("n", 2));
    }
    QCOMPARE(log, heard);
    // The lambdas hold a reference to the local `log`; without disconnecting, they would stay
    // connected to `this` into the next data row.
    disconnect(notes, nullptr, this, nullptr);
    if (write == "emit") {
        const StoreChange change = changeAt(changed, 0);
        // emitNotesChanged() announces a change that names no note, yet it counts as reaching the
        // service.
        QVERIFY(change.stored.isEmpty() && change.purged.isEmpty());
        QVERIFY(change.reachesService());
    }
}

void TestStoreChange::namedNotebookSignalsComeWithEveryChange()
{
    QSignalSpy changed(m_notebooks.get(), &NotebookRepository::changed);
    QSignalSpy named(m_notebooks.get(), &NotebookRepository::notebooksChanged);
    QVERIFY(m_notebooks->insert(makeNotebook("b")));
    QVERIFY(m_notebooks->softDelete("b"));
    // Outside a transaction, each of the two writes gives one `changed` and one
    // `notebooksChanged`.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(named.count(), 2);

    // Inside a transaction both wait for the commit, and come once.
    QVERIFY(m_fixture->database()->transaction());
    QVERIFY(m_notebooks->restore("b"));
    QVERIFY(m_notebooks->insert(makeNotebook("c")));
    QCOMPARE(named.count(), 2);
    QVERIFY(m_fixture->database()->commit());
    QCOMPARE(changed.count(), 3);
    // The restore and the insert inside the transaction are announced together, one emission of
    // each signal.
    QCOMPARE(named.count(), 3);

    m_notebooks->emitNotebooksChanged();
    QCOMPARE(changed.count(), 4);
    QCOMPARE(named.count(), 4);
    // emitNotebooksChanged() announces a change with no stored ids.
    QVERIFY(changeAt(changed, 3).stored.isEmpty());
}

QTEST_GUILESS_MAIN(TestStoreChange)
#include "tst_storechange.moc"
