// SPDX-License-Identifier: MIT
// Notes: reading and writing them, the trash, the sync marks, the to-do setting and the
// notebook counts.
#include "storage/database.h"
#include "storage/noterepository.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <type_traits>

using StorageTest::body;
using StorageTest::ids;
using StorageTest::makeNote;
using StorageTest::sorted;

namespace {

// A summary is no note: the repository's writes must not take one, or a list row could be
// written back over the note it shows, body and all.
template<typename Record, typename = void>
struct CanUpdate : std::false_type
{
};
// Chosen when NoteRepository::update accepts a const Record&; if that expression does not compile,
// void_t fails to substitute and the false primary template is used.
template<typename Record>
struct CanUpdate<Record, std::void_t<decltype(std::declval<NoteRepository &>().update(
                             std::declval<const Record &>()))>> : std::true_type
{
};
// This is the same detection as CanUpdate, applied to insert.
template<typename Record, typename = void>
struct CanInsert : std::false_type
{
};
// The true case applies when insert can be called with a const Record&.
template<typename Record>
struct CanInsert<Record, std::void_t<decltype(std::declval<NoteRepository &>().insert(
                             std::declval<const Record &>()))>> : std::true_type
{
};
// Note must stay accepted by both writes, so this check fails if their signatures change.
static_assert(CanUpdate<Note>::value && CanInsert<Note>::value);
// This fails the build if update or insert ever accepts a NoteSummary, whether through an overload
// or an implicit conversion.
static_assert(!CanUpdate<NoteSummary>::value && !CanInsert<NoteSummary>::value);

} // namespace

// m_notes and m_fixture come from the base class NoteRepositoryTestCase; each test function starts
// from what it sets up.
class TestNoteRepository : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void insertAndRead();
    void insertFailures_data();
    void insertFailures();
    void update();
    void lists();
    void listOrderFollowsStoredText();
    void sharedWithMe();
    void countByNotebook();
    void trash();
    void writesToANoteThatIsNotStored_data();
    void writesToANoteThatIsNotStored();
    void moveToNotebook();
    void markSynced();
    void markSyncedOnlyWhatIsUnchanged_data();
    void markSyncedOnlyWhatIsUnchanged();
    void advanceSyncedVersion();
    void getByIds();
    void insertAllIsOneUnit();
    void includeInTodos();
    void titleFollowsAnEditedRecord();
};

// Every field insert writes, including the trash time, opVersion and a Conflict status, reads back
// unchanged; the title is the body's first line and the preview is the rest.
void TestNoteRepository::insertAndRead()
{
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    Note note = makeNote("n1", "Title\nBody text", "nb1");
    note.deletedAt = QDateTime(QDate(2024, 6, 2), QTime(8, 0), Qt::UTC);
    note.version = 5;
    note.opVersion = 3;
    note.syncStatus = SyncStatus::Conflict;
    note.isSample = true;
    note.ownerId = "owner";
    note.isShared = true;
    note.permission = "edit";
    QVERIFY(m_notes->insert(note));
    QCOMPARE(changed.count(), 1);

    const std::optional<Note> read = m_notes->getById("n1");
    QVERIFY(read);
    QCOMPARE(read->id, note.id);
    QCOMPARE(read->notebookId, note.notebookId);
    QCOMPARE(read->body, note.body);
    QCOMPARE(read->createdAt, note.createdAt);
    QCOMPARE(read->updatedAt, note.updatedAt);
    QCOMPARE(read->modifiedAt, note.modifiedAt);
    QCOMPARE(read->deletedAt, note.deletedAt);
    QCOMPARE(read->version, 5);
    QCOMPARE(read->opVersion, 3);
    QCOMPARE(read->syncStatus, SyncStatus::Conflict);
    QVERIFY(read->isSample && read->isShared);
    QCOMPARE(read->ownerId, QStringLiteral("owner"));
    QCOMPARE(read->permission, QStringLiteral("edit"));
    QCOMPARE(read->title(), QStringLiteral("Title"));
    QCOMPARE(read->preview(), QStringLiteral("Body text"));

    // Empty owner and permission are stored as NULL; no notebook as ''.
    QVERIFY(m_notes->insert(makeNote("n2", "Plain")));
    QVERIFY(m_fixture->scalar("SELECT owner_id FROM notes WHERE id = 'n2'").isNull());
    QVERIFY(m_fixture->scalar("SELECT permission FROM notes WHERE id = 'n2'").isNull());
    QVERIFY(m_fixture->scalar("SELECT deleted_at FROM notes WHERE id = 'n2'").isNull());
    QCOMPARE(m_fixture->scalar("SELECT notebook_id FROM notes WHERE id = 'n2'").toString(),
             QString(""));
    QCOMPARE(m_fixture->scalar("SELECT updated_at FROM notes WHERE id = 'n2'").toString(),
             QStringLiteral("2024-06-01T12:00:00.000Z"));
    QVERIFY(!m_notes->getById("n2")->deletedAt);

    QVERIFY(!m_notes->getById("missing"));
}

// Each row is a note that insert must refuse: a duplicate id, a null body and an invalid creation
// time.
void TestNoteRepository::insertFailures_data()
{
    QTest::addColumn<Note>("note");
    Note duplicate = makeNote("taken", "Again");
    QTest::newRow("an id that exists") << duplicate;
    Note nullBody = makeNote("null-body", "x");
    nullBody.body = QString();
    QTest::newRow("a null body") << nullBody;
    Note noTime = makeNote("no-time", "x");
    noTime.createdAt = QDateTime();
    QTest::newRow("an invalid creation time") << noTime;
}

// The "taken" note is inserted in each run so the duplicate row collides; a refused insert emits
// nothing and keeps the first row.
void TestNoteRepository::insertFailures()
{
    QFETCH(Note, note);
    QVERIFY(m_notes->insert(makeNote("taken", "First")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NoteRepository::insert failed: .+"));
    QVERIFY(!m_notes->insert(note));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_notes->getById("taken")->title(), QStringLiteral("First"));
    // Nothing half-written: no index entry or summary without its note.
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 1);
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_summaries").toInt(), 1);
}

// update writes body, notebook, times, version, status and sharing fields but keeps the stored
// creation time; a "view" permission leaves the note not editable.
void TestNoteRepository::update()
{
    const Note original = makeNote("n1", "Before", "nb1", 10);
    QVERIFY(m_notes->insert(original));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    Note note = original;
    note.body = body("After\nmore");
    note.notebookId = "nb2";
    note.createdAt = original.createdAt.addYears(-5); // never written by update
    note.updatedAt = original.updatedAt.addSecs(600);
    note.modifiedAt = note.updatedAt;
    note.version = 2;
    note.syncStatus = SyncStatus::Synced;
    note.ownerId = "someone";
    note.isShared = true;
    note.permission = "view";
    QVERIFY(m_notes->update(note));
    QCOMPARE(changed.count(), 1);

    const Note read = *m_notes->getById("n1");
    QCOMPARE(read.body, note.body);
    QCOMPARE(read.title(), QStringLiteral("After"));
    QCOMPARE(read.notebookId, QStringLiteral("nb2"));
    QCOMPARE(read.createdAt, original.createdAt);
    QCOMPARE(read.updatedAt, note.updatedAt);
    QCOMPARE(read.version, 2);
    QCOMPARE(read.syncStatus, SyncStatus::Synced);
    QCOMPARE(read.permission, QStringLiteral("view"));
    QVERIFY(!read.canEdit());

    // An invalid update time is refused with a warning, and the row keeps the update time written
    // before.
    Note broken = read;
    broken.updatedAt = QDateTime();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NoteRepository::update failed: .+"));
    QVERIFY(!m_notes->update(broken));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_notes->getById("n1")->updatedAt, note.updatedAt);
}

// getAll lists live notes newest first (offsets 0, 5, 30 and 60 give newest, synced, shared,
// oldest); getByNotebook("") lists the notes without a notebook; getDeleted lists the most
// recently trashed first.
void TestNoteRepository::lists()
{
    Note trashed = makeNote("trashed", "Trashed", "A", 1);
    trashed.deletedAt = QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);
    Note trashedEarlier = makeNote("trashed-earlier", "Older trash", "A", 2);
    trashedEarlier.deletedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    trashedEarlier.syncStatus = SyncStatus::Synced;
    Note shared = makeNote("shared", "Shared", "", 30);
    shared.ownerId = "friend";
    shared.isShared = true;
    shared.syncStatus = SyncStatus::Synced;
    Note synced = makeNote("synced", "Synced", "B", 5);
    synced.syncStatus = SyncStatus::Synced;
    for (const Note &note : {makeNote("newest", "Newest", "A", 0), trashedEarlier, shared,
                             makeNote("oldest", "Oldest", "A", 60), trashed, synced})
        QVERIFY(m_notes->insert(note));

    QCOMPARE(ids(m_notes->getAll()), QStringList({"newest", "synced", "shared", "oldest"}));
    QCOMPARE(ids(m_notes->getByNotebook("A")), QStringList({"newest", "oldest"}));
    QCOMPARE(ids(m_notes->getByNotebook("")), QStringList({"shared"}));
    QCOMPARE(ids(m_notes->getDeleted()), QStringList({"trashed", "trashed-earlier"}));
    // getPending includes the trashed Pending note and leaves out the Synced ones; it is sorted
    // because its order is not what is checked.
    QCOMPARE(sorted(ids(m_notes->getPending())), QStringList({"newest", "oldest", "trashed"}));
    // Rows from getDeleted still carry a title.
    QCOMPARE(m_notes->getDeleted().first().title(), QStringLiteral("Trashed"));
}

// Update times written by other programs need not have the stored form; the list then
// follows their text, as the database orders it.
void TestNoteRepository::listOrderFollowsStoredText()
{
    QVERIFY(m_notes->insert(makeNote("a", "A", "", 0)));
    QVERIFY(m_notes->insert(makeNote("b", "B", "", 30)));
    QVERIFY(m_notes->insert(makeNote("c", "C", "", 60)));
    QVERIFY(m_fixture->exec(
        "UPDATE notes SET updated_at = '2024-06-01T11:45:00Z' WHERE id = 'c'")); // no ms
    QCOMPARE(ids(m_notes->getAll()), QStringList({"a", "c", "b"}));
}

// Notes that name an owner are another user's, shared with this one.
void TestNoteRepository::sharedWithMe()
{
    const auto shared = [](const QString &id, int minutesAgo) {
        Note note = makeNote(id, id, "", minutesAgo);
        note.ownerId = QStringLiteral("friend");
        note.isShared = true;
        return note;
    };
    Note trashed = shared("shared-trashed", 1);
    trashed.deletedAt = trashed.updatedAt;
    Note mine = makeNote("mine", "Mine", "", 2);
    mine.isShared = true; // shared by this user: no owner of another
    for (const Note &note : {shared("shared-older", 40), mine, trashed, shared("shared-newer", 5),
                             makeNote("blank-owner", "Blank owner", "", 3)})
        QVERIFY(m_notes->insert(note));
    // insert stores an empty owner as NULL, so the SQL update is needed to test an owner stored as
    // ''.
    QVERIFY(m_fixture->exec("UPDATE notes SET owner_id = '' WHERE id = 'blank-owner'"));

    QCOMPARE(ids(m_notes->getSharedWithMe()), QStringList({"shared-newer", "shared-older"}));
}

// The three live notes in A give A = 3; the '' entry is 5, the three in A plus the two without a
// notebook, not the two alone; the trashed note counts in neither entry.
void TestNoteRepository::countByNotebook()
{
    Note trashed = makeNote("t", "Trashed", "A");
    trashed.deletedAt = QDateTime::currentDateTimeUtc();
    for (const Note &note :
         {makeNote("a1", "x", "A"), makeNote("a2", "x", "A"), makeNote("a3", "x", "A"),
          makeNote("u1", "x"), makeNote("u2", "x"), trashed})
        QVERIFY(m_notes->insert(note));
    const QHash<QString, int> counts = m_notes->countByNotebook();
    QCOMPARE(counts.value("A"), 3);
    QCOMPARE(counts.value(""), 5);
    QCOMPARE(counts.size(), 2);
}

// softDelete emits one StoreChange naming the id in both stored and trashed, sets deletedAt,
// resets a Synced status to Pending and drops the note from getAll and search; restore clears
// deletedAt and search finds it again.
void TestNoteRepository::trash()
{
    Note note = makeNote("n1", "Note");
    note.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notes->insert(note));

    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    // Taken one millisecond back, so a deletion time stamped in the same millisecond as the call
    // still passes the check at or after before.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(m_notes->softDelete("n1"));
    QCOMPARE(changed.count(), 1);
    const auto change = changed.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.stored, QSet<QString>({"n1"}));
    QCOMPARE(change.trashed, QSet<QString>({"n1"}));
    const Note trashed = *m_notes->getById("n1");
    QVERIFY(trashed.deletedAt && *trashed.deletedAt >= before);
    QCOMPARE(trashed.syncStatus, SyncStatus::Pending);
    QVERIFY(m_notes->getAll().isEmpty());
    QVERIFY(m_notes->search("note").isEmpty());

    QVERIFY(m_notes->restore("n1"));
    QVERIFY(!m_notes->getById("n1")->deletedAt);
    QCOMPARE(ids(m_notes->search("note")), QStringList({"n1"}));
}

// Each row names one write to try on an id that was never stored.
void TestNoteRepository::writesToANoteThatIsNotStored_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("update") << "update";
    QTest::newRow("softDelete") << "softDelete";
    QTest::newRow("restore") << "restore";
    QTest::newRow("moveToNotebook") << "moveToNotebook";
}

// A note deleted for good while a window still shows it: a write to it stores nothing, so
// it must neither report success nor announce a change that did not happen.
void TestNoteRepository::writesToANoteThatIsNotStored()
{
    QFETCH(QString, write);
    QVERIFY(m_notes->insert(makeNote("kept", "Kept")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

    // This starts at true, so a branch that assigned nothing would fail the check below instead of
    // passing it.
    bool written = true;
    if (write == "update") {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^NoteRepository::update failed: .*gone"));
        written = m_notes->update(makeNote("gone", "Typed into a purged note"));
    } else if (write == "softDelete") {
        written = m_notes->softDelete("gone");
    } else if (write == "restore") {
        written = m_notes->restore("gone");
    } else {
        written = m_notes->moveToNotebook("gone", "nb1");
    }
    QVERIFY(!written);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_notes->getById("gone"));
    QCOMPARE(ids(m_notes->getAll()), QStringList({"kept"}));
}

// Moving a note changes its notebook and modifiedAt, resets it to Pending and keeps updatedAt, so
// "moved" keeps its place between "first" and "last" in getAll.
void TestNoteRepository::moveToNotebook()
{
    QVERIFY(m_notes->insert(makeNote("first", "First", "A", 0)));
    QVERIFY(m_notes->insert(makeNote("moved", "Moved", "A", 10)));
    QVERIFY(m_notes->insert(makeNote("last", "Last", "A", 20)));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    const Note before = *m_notes->getById("moved");

    QVERIFY(m_notes->moveToNotebook("moved", ""));
    QCOMPARE(changed.count(), 1);
    const Note after = *m_notes->getById("moved");
    QCOMPARE(after.notebookId, QString(""));
    QCOMPARE(after.updatedAt, before.updatedAt);
    QVERIFY(after.modifiedAt > before.modifiedAt);
    QCOMPARE(after.syncStatus, SyncStatus::Pending);
    QCOMPARE(ids(m_notes->getAll()), QStringList({"first", "moved", "last"}));

    // A null notebook id is stored as '', the same as an empty one.
    QVERIFY(m_notes->moveToNotebook("moved", QString())); // a null id is no notebook too
    QCOMPARE(m_fixture->scalar("SELECT notebook_id FROM notes WHERE id = 'moved'").toString(),
             QString(""));
    QVERIFY(m_notes->moveToNotebook("moved", "B"));
    QCOMPARE(ids(m_notes->getByNotebook("B")), QStringList({"moved"}));
}

// markSynced sets the status to Synced and the version it is given, and emits no change; the note
// then drops out of getPending.
void TestNoteRepository::markSynced()
{
    QVERIFY(m_notes->insert(makeNote("n1", "Note")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(m_notes->markSynced("n1", 42));
    QCOMPARE(changed.count(), 0);
    const Note note = *m_notes->getById("n1");
    QCOMPARE(note.syncStatus, SyncStatus::Synced);
    QCOMPARE(note.version, 42);
    QVERIFY(m_notes->getPending().isEmpty());
}

void TestNoteRepository::markSyncedOnlyWhatIsUnchanged_data()
{
    // Whether the row is marked, after what was done to it while the push was out.
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("change");

    QTest::newRow("unchanged: marked") << true << "";
    // The note is inserted trashed and its deletion time is moved by 30 s; it is still in the
    // trash, so it is marked, because the trash state is compared and not the time.
    QTest::newRow("trashed twice meanwhile: the same trash state") << true << "retrash";
    QTest::newRow("saved again") << false << "save";
    // Only the body changes and the version stays at 3, yet the note is refused: the content is
    // compared, not the version alone.
    QTest::newRow("body rewritten at the same version") << false << "body";
    QTest::newRow("moved") << false << "move";
    QTest::newRow("trashed") << false << "trash";
}

// pushed is the row as sent; now is what was written before the acknowledgement came back, and
// markSyncedIfUnchanged compares pushed with the stored row.
void TestNoteRepository::markSyncedOnlyWhatIsUnchanged()
{
    QFETCH(bool, marked);
    QFETCH(QString, change);

    Note note = makeNote("n1", "As sent");
    note.version = 3;
    note.opVersion = 2;
    if (change == QLatin1String("retrash"))
        note.deletedAt = note.updatedAt;
    QVERIFY(m_notes->insert(note));
    const Note pushed = *m_notes->getById("n1");
    Note now = pushed;
    if (change == QLatin1String("save")) {
        now.body = body("Typed meanwhile");
        ++now.version;
    } else if (change == QLatin1String("body")) {
        now.body = body("Typed meanwhile");
    } else if (change == QLatin1String("move")) {
        now.notebookId = QStringLiteral("elsewhere");
    } else if (change == QLatin1String("trash")) {
        now.deletedAt = now.updatedAt;
    } else if (change == QLatin1String("retrash")) {
        now.deletedAt = now.updatedAt.addSecs(30);
    }
    QVERIFY(m_notes->update(now));

    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    // When marked, version and opVersion both become 7; when refused they stay at now's values
    // (opVersion 2). Neither case emits a change, and the stored body is now's.
    QCOMPARE(m_notes->markSyncedIfUnchanged(pushed, 7), marked);
    QCOMPARE(changed.count(), 0);
    const Note stored = *m_notes->getById("n1");
    QCOMPARE(stored.syncStatus, marked ? SyncStatus::Synced : SyncStatus::Pending);
    QCOMPARE(stored.version, marked ? 7 : now.version);
    QCOMPARE(stored.opVersion, marked ? 7 : 2);
    QCOMPARE(stored.body, now.body);
    // What was sent is what the service holds now; a note changed since keeps its record.
    QCOMPARE(stored.hasSyncedState(), marked);
    if (marked) {
        // The synced record holds the hash of the body sent, its notebook and whether it was in
        // the trash.
        QCOMPARE(stored.syncedBodyHash, Note::bodyHash(pushed.body));
        QCOMPARE(stored.syncedNotebookId, pushed.notebookId);
        QCOMPARE(stored.syncedInTrash, pushed.isDeleted());
    }

    // The batch form marks exactly the rows that still hold what was sent: `pushed` no
    // longer does, marked above or changed.
    QVERIFY(m_notes->insert(makeNote("n2", "Other")));
    const Note other = *m_notes->getById("n2");
    QCOMPARE(
        m_notes->markAllSyncedIfUnchanged(
            {NoteRepository::SentNote::of(other), NoteRepository::SentNote::of(pushed)}, {4, 8}),
        QStringList({"n2"}));
    QCOMPARE(m_notes->getById("n2")->version, 4);
}

// advanceSyncedVersion applies only when the stored opVersion equals the one given as the base;
// then it records that opVersion together with what the service holds.
void TestNoteRepository::advanceSyncedVersion()
{
    Note note = makeNote("n1", "Note");
    note.version = 9;
    note.opVersion = 3;
    QVERIFY(m_notes->insert(note));
    // What the service took: an earlier text of the note, in another notebook.
    Note sent = note;
    sent.body = body("Sent earlier");
    sent.notebookId = QStringLiteral("nb-1");
    const NoteRepository::SentNote held = NoteRepository::SentNote::of(sent);
    // The base 2 does not match the stored opVersion 3, so nothing is written.
    QVERIFY(!m_notes->advanceSyncedVersion("n1", 2, 5, held)); // not what it was made on
    QCOMPARE(m_notes->getById("n1")->opVersion, 3);
    // With base 3, opVersion becomes 5; the version 9, the body and the Pending status are kept,
    // and the synced record is taken from held, not from the stored note.
    QVERIFY(m_notes->advanceSyncedVersion("n1", 3, 5, held));
    const Note stored = *m_notes->getById("n1");
    QCOMPARE(stored.opVersion, 5);
    QCOMPARE(stored.version, 9);
    QCOMPARE(stored.syncStatus, SyncStatus::Pending);
    QCOMPARE(stored.body, note.body);
    QCOMPARE(stored.syncedBodyHash, Note::bodyHash(sent.body));
    QCOMPARE(stored.syncedNotebookId, QStringLiteral("nb-1"));
    QVERIFY(!stored.syncedInTrash);
}

// getByIds returns a hash keyed by id: each even id out of 1200 is found, 600 in all, the trashed
// n4 included; an unknown id is absent, and an empty list gives an empty hash.
void TestNoteRepository::getByIds()
{
    QStringList wanted;
    // The 1200 inserts run in one transaction and are committed together.
    QVERIFY(m_fixture->database()->db().transaction());
    for (int i = 0; i < 1200; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        QVERIFY(m_notes->insert(makeNote(id, QStringLiteral("Note %1").arg(i))));
        if (i % 2 == 0)
            wanted << id;
    }
    QVERIFY(m_fixture->database()->db().commit());
    QVERIFY(m_notes->softDelete("n4"));
    wanted << QStringLiteral("missing");
    const QHash<QString, Note> found = m_notes->getByIds(wanted);
    QCOMPARE(found.size(), 600); // across three statements, the trash included
    QVERIFY(found.contains("n4"));
    QVERIFY(found.value("n4").isDeleted());
    QVERIFY(!found.contains("missing"));
    QCOMPARE(found.value("n1198").title(), QStringLiteral("Note 1198"));
    QVERIFY(m_notes->getByIds({}).isEmpty());
}

// insertAll emits one change for the whole batch and returns one result per note, in order.
void TestNoteRepository::insertAllIsOneUnit()
{
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QCOMPARE(m_notes->insertAll({makeNote("a", "Alpha words"), makeNote("b", "Beta words")}),
             QList<bool>({true, true}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(sorted(ids(m_notes->search("words"))), QStringList({"a", "b"}));
    QCOMPARE(m_notes->getById("b")->title(), QStringLiteral("Beta words"));

    // Inside a caller's transaction that rolls back (a sync batch with a note that cannot be
    // stored), nothing of the batch is kept.
    QVERIFY(m_fixture->database()->transaction());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NoteRepository::insertAll failed:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NoteRepository::insert failed:"));
    QCOMPARE(m_notes->insertAll({makeNote("c", "Gamma"), makeNote("a", "Alpha again")}),
             QList<bool>({true, false}));
    QVERIFY(m_fixture->database()->rollback());
    QVERIFY(!m_notes->getById("c"));
    QVERIFY(m_notes->search("Gamma").isEmpty());
    QCOMPARE(m_notes->getById("a")->title(), QStringLiteral("Alpha words"));
    // An empty batch gives an empty result list.
    QVERIFY(m_notes->insertAll({}).isEmpty());
}

// A note with no stored setting counts as included; the setting is kept in one note_task_settings
// row per note, however often it is written.
void TestNoteRepository::includeInTodos()
{
    QVERIFY(m_notes->insert(makeNote("n1", "Note")));
    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(m_notes->includeInTodos("n1"));
    QVERIFY(m_notes->setIncludeInTodos("n1", false));
    QVERIFY(!m_notes->includeInTodos("n1"));
    QVERIFY(m_notes->setIncludeInTodos("n1", true));
    QVERIFY(m_notes->includeInTodos("n1"));
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_task_settings").toInt(), 1);
    // Each write is announced, as a setting kept on this device.
    QCOMPARE(changed.count(), 2);
    // Each set emits a change whose localSettings names the note.
    QCOMPARE(changed.at(1).at(0).value<StoreChange>().localSettings, QSet<QString>{"n1"});
    // The setting belongs to a note: none for a note that is not there.
    QVERIFY(!m_notes->setIncludeInTodos("missing", false));
    QVERIFY(m_notes->includeInTodos("missing"));

    // Read for every note at once: only the notes switched off.
    QVERIFY(m_notes->insert(makeNote("n2", "Other")));
    QVERIFY(m_notes->insert(makeNote("n3", "Third")));
    QVERIFY(m_notes->setIncludeInTodos("n2", false));
    QVERIFY(m_notes->setIncludeInTodos("n3", false));
    QVERIFY(m_notes->setIncludeInTodos("n3", true));
    QCOMPARE(m_notes->notesLeftOutOfTodos(), QSet<QString>{QStringLiteral("n2")});
}

// title and preview are taken from the body as it is now, not from the body at read time; an
// earlier copy keeps its own title, and a null body makes the note empty with a null title.
void TestNoteRepository::titleFollowsAnEditedRecord()
{
    QVERIFY(m_notes->insert(makeNote("n1", "Stored title\nstored preview")));
    Note note = *m_notes->getById("n1");
    QCOMPARE(note.title(), QStringLiteral("Stored title"));
    const Note copy = note;
    note.body = body("Edited title\nedited preview");
    QCOMPARE(note.title(), QStringLiteral("Edited title"));
    QCOMPARE(note.preview(), QStringLiteral("edited preview"));
    QCOMPARE(copy.title(), QStringLiteral("Stored title"));
    note.body = QString();
    QVERIFY(note.isEmpty());
    QCOMPARE(note.title(), QString());
}

QTEST_GUILESS_MAIN(TestNoteRepository)
#include "tst_noterepository.moc"
