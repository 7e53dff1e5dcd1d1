// SPDX-License-Identifier: MIT
// Notes: reading, writing, the trash, permanent deletion, the to-do setting, notebook counts
// and full-text search.

#include "storage/attachmentrepository.h"
#include "storage/backgroundsearch.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/storage/storagefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

// A summary is no note: the repository's writes must not take one, or a list row could be
// written back over the note it shows, body and all.
template<typename Record, typename = void>
struct CanUpdate : std::false_type
{
};
template<typename Record>
struct CanUpdate<Record, std::void_t<decltype(std::declval<NoteRepository &>().update(
                             std::declval<const Record &>()))>> : std::true_type
{
};
template<typename Record, typename = void>
struct CanInsert : std::false_type
{
};
template<typename Record>
struct CanInsert<Record, std::void_t<decltype(std::declval<NoteRepository &>().insert(
                             std::declval<const Record &>()))>> : std::true_type
{
};
static_assert(CanUpdate<Note>::value && CanInsert<Note>::value);
static_assert(!CanUpdate<NoteSummary>::value && !CanInsert<NoteSummary>::value);

QString body(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    escaped.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(escaped);
}

Note makeNote(const QString &id, const QString &text, const QString &notebookId = QString(),
              int minutesAgo = 0)
{
    const QDateTime time =
        QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    Note note;
    note.id = id;
    note.notebookId = notebookId;
    note.body = body(text);
    note.createdAt = time.addDays(-1);
    note.updatedAt = time;
    note.modifiedAt = time;
    return note;
}

template<typename Record>
QStringList ids(const QList<Record> &records)
{
    QStringList result;
    for (const Record &record : records)
        result << record.id;
    return result;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

/// Inserts an attachment of the note with a file of a few bytes.
bool attach(AttachmentRepository &attachments, const QString &noteId, const QString &id)
{
    Attachment attachment;
    attachment.id = id;
    attachment.noteId = noteId;
    attachment.filename = "photo.png";
    attachment.mimeType = "image/png";
    attachment.sizeBytes = 4;
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    return attachments.insert(attachment) && attachments.saveFile(id, "data");
}

bool fileExists(const QString &attachmentId)
{
    return QFile::exists(AttachmentRepository::filePath(attachmentId));
}

/// The two ways of beginning a transaction, as the rows of a test table.
void addTransactionRows()
{
    QTest::addColumn<bool>("onConnection");
    QTest::newRow("transaction of the database") << false;
    QTest::newRow("transaction begun on the connection") << true;
}

/// A transaction around several writes, begun through the database or on its connection
/// directly (as writers that know only the connection do).
class OuterTransaction
{
public:
    OuterTransaction(Database *database, bool onConnection)
        : m_database(database), m_onConnection(onConnection)
    {}
    bool begin()
    {
        if (m_onConnection) {
            QSqlDatabase db = m_database->db();
            return db.transaction();
        }
        return m_database->transaction();
    }
    bool commit()
    {
        if (m_onConnection) {
            QSqlDatabase db = m_database->db();
            return db.commit();
        }
        return m_database->commit();
    }
    bool rollback()
    {
        if (m_onConnection) {
            QSqlDatabase db = m_database->db();
            return db.rollback();
        }
        return m_database->rollback();
    }

private:
    Database *m_database;
    bool m_onConnection;
};

} // namespace

class TestNoteRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertAndRead();
    void insertFailures_data();
    void insertFailures();
    void update();
    void lists();
    void listOrderFollowsStoredText();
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

    void search();
    void searchRanksBestFirst();
    void searchFollowsWrites();
    void searchFindsWhatTheUserSees_data();
    void searchFindsWhatTheUserSees();
    void searchTextThatIsNotQuerySyntax_data();
    void searchTextThatIsNotQuerySyntax();

    void summariesMatchWholeNotes_data();
    void summariesMatchWholeNotes();
    void summariesOfAFileInUtf16();
    void backgroundSearchAnswersOnlyTheLatest();

    void hardDeleteTakesEverythingOfTheNote();
    void failedHardDeleteKeepsEverything();
    void writesJoinACallersTransaction();
    void purgeInARolledBackTransactionKeepsItsFiles_data();
    void purgeInARolledBackTransactionKeepsItsFiles();
    void purgeFilesGoOnceTheTransactionCommits_data();
    void purgeFilesGoOnceTheTransactionCommits();
    void purgeUndoneInsideACommittedTransaction();
    void otherWritersNeverLeaveStaleViews();
    void titleFollowsAnEditedRecord();

private:
    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    std::unique_ptr<NoteRepository> m_notes;
};

void TestNoteRepository::init()
{
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_notes = std::make_unique<NoteRepository>(m_fixture->database());
}

void TestNoteRepository::cleanup()
{
    m_notes.reset();
    m_fixture.reset();
}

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

    Note broken = read;
    broken.updatedAt = QDateTime();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^NoteRepository::update failed: .+"));
    QVERIFY(!m_notes->update(broken));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_notes->getById("n1")->updatedAt, note.updatedAt);
}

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
    QCOMPARE(sorted(ids(m_notes->getPending())), QStringList({"newest", "oldest", "trashed"}));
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

void TestNoteRepository::trash()
{
    Note note = makeNote("n1", "Note");
    note.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notes->insert(note));

    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);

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

    QVERIFY(m_notes->moveToNotebook("moved", QString())); // a null id is no notebook too
    QCOMPARE(m_fixture->scalar("SELECT notebook_id FROM notes WHERE id = 'moved'").toString(),
             QString(""));
    QVERIFY(m_notes->moveToNotebook("moved", "B"));
    QCOMPARE(ids(m_notes->getByNotebook("B")), QStringList({"moved"}));
}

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
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("marked");

    QTest::newRow("unchanged: marked") << "" << true;
    QTest::newRow("trashed twice meanwhile: the same trash state") << "retrash" << true;
    QTest::newRow("saved again") << "save" << false;
    QTest::newRow("body rewritten at the same version") << "body" << false;
    QTest::newRow("moved") << "move" << false;
    QTest::newRow("trashed") << "trash" << false;
}

void TestNoteRepository::markSyncedOnlyWhatIsUnchanged()
{
    QFETCH(QString, change);
    QFETCH(bool, marked);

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
    QCOMPARE(m_notes->markSyncedIfUnchanged(pushed, 7), marked);
    QCOMPARE(changed.count(), 0);
    const Note stored = *m_notes->getById("n1");
    QCOMPARE(stored.syncStatus, marked ? SyncStatus::Synced : SyncStatus::Pending);
    QCOMPARE(stored.version, marked ? 7 : now.version);
    QCOMPARE(stored.opVersion, marked ? 7 : 2);
    QCOMPARE(stored.body, now.body);

    // The batch form marks exactly the rows that still hold what was sent: `pushed` no
    // longer does, marked above or changed.
    QVERIFY(m_notes->insert(makeNote("n2", "Other")));
    const Note other = *m_notes->getById("n2");
    QCOMPARE(m_notes->markAllSyncedIfUnchanged({other, pushed}, {4, 8}), QStringList({"n2"}));
    QCOMPARE(m_notes->getById("n2")->version, 4);
}

void TestNoteRepository::advanceSyncedVersion()
{
    Note note = makeNote("n1", "Note");
    note.version = 9;
    note.opVersion = 3;
    QVERIFY(m_notes->insert(note));
    QVERIFY(!m_notes->advanceSyncedVersion("n1", 2, 5)); // not what it was made on
    QCOMPARE(m_notes->getById("n1")->opVersion, 3);
    QVERIFY(m_notes->advanceSyncedVersion("n1", 3, 5));
    const Note stored = *m_notes->getById("n1");
    QCOMPARE(stored.opVersion, 5);
    QCOMPARE(stored.version, 9);
    QCOMPARE(stored.syncStatus, SyncStatus::Pending);
}

void TestNoteRepository::getByIds()
{
    QStringList wanted;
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
    QVERIFY(m_notes->insertAll({}).isEmpty());
}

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
    QCOMPARE(changed.count(), 0);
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

void TestNoteRepository::search()
{
    Note trashed = makeNote("trashed", "Team meeting in the trash");
    trashed.deletedAt = QDateTime::currentDateTimeUtc();
    for (const Note &note :
         {makeNote("meeting", "Team meeting\nagenda", "", 0),
          makeNote("meetup", "Meetup plans", "", 1), makeNote("team", "Team lunch", "", 2),
          makeNote("other", "Something else", "", 3), trashed})
        QVERIFY(m_notes->insert(note));

    QCOMPARE(ids(m_notes->search("   ")), ids(m_notes->getAll()));
    QCOMPARE(ids(m_notes->search("")), ids(m_notes->getAll()));
    QCOMPARE(sorted(ids(m_notes->search("meet"))), QStringList({"meeting", "meetup"}));
    QCOMPARE(ids(m_notes->search("team meet")), QStringList({"meeting"}));
    QCOMPARE(ids(m_notes->search("MEETING")), QStringList({"meeting"}));
    QVERIFY(m_notes->search("nothing").isEmpty());

    const QList<Note> found = m_notes->search("agenda");
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().title(), QStringLiteral("Team meeting"));
    QCOMPARE(found.first().preview(), QStringLiteral("agenda"));
    // The trash is never searched, but the note itself is still there.
    QVERIFY(m_notes->getById("trashed"));
}

void TestNoteRepository::searchRanksBestFirst()
{
    QVERIFY(m_notes->insert(makeNote(
        "once", "Apple mentioned once among many other words about orchards and fields", "", 0)));
    QVERIFY(m_notes->insert(makeNote("often", "Apple apple apple", "", 1)));
    QVERIFY(m_notes->insert(makeNote("twice", "Apple pie and apple cake recipes", "", 2)));
    QCOMPARE(ids(m_notes->search("apple")), QStringList({"often", "twice", "once"}));
}

void TestNoteRepository::searchFollowsWrites()
{
    Note note = makeNote("n1", "Original words");
    QVERIFY(m_notes->insert(note));
    QCOMPARE(ids(m_notes->search("original")), QStringList({"n1"}));

    note.body = body("Replaced text");
    QVERIFY(m_notes->update(note));
    QVERIFY(m_notes->search("original").isEmpty());
    QCOMPARE(ids(m_notes->search("replaced")), QStringList({"n1"}));
    QCOMPARE(m_notes->getById("n1")->title(), QStringLiteral("Replaced text"));

    // Writing other columns leaves the index as it was.
    note.syncStatus = SyncStatus::Synced;
    QVERIFY(m_notes->update(note));
    QCOMPARE(ids(m_notes->search("replaced")), QStringList({"n1"}));

    QVERIFY(m_notes->hardDelete("n1"));
    QVERIFY(m_notes->search("replaced").isEmpty());
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_summaries").toInt(), 0);
}

void TestNoteRepository::searchFindsWhatTheUserSees_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::newRow("a word after a line break inside an insert") << "milk" << true;
    QTest::newRow("the first line") << "groceries" << true;
    QTest::newRow("a bold word") << "fresh" << true;
    QTest::newRow("a word split by formatting is one word") << "butter" << true;
    QTest::newRow("the key of an operation") << "insert" << false;
    QTest::newRow("an attribute name") << "bold" << false;
    QTest::newRow("a line attribute") << "list" << false;
    QTest::newRow("a list kind") << "bullet" << false;
    QTest::newRow("an attachment embed") << "attachment" << false;
    QTest::newRow("the attachment address") << "zentrio" << false;
    QTest::newRow("a link target") << "example" << false;
    QTest::newRow("a word only in a table cell") << "quinoa" << true;
    QTest::newRow("a formatted word in a cell") << "lentils" << true;
    QTest::newRow("a second paragraph of a cell") << "soaked" << true;
    QTest::newRow("a cell given as text") << "barley" << true;
    QTest::newRow("words of neighbouring cells never join") << "quinoalentils" << false;
    QTest::newRow("a table key") << "cells" << false;
    QTest::newRow("the header key") << "hasHeader" << false;
    QTest::newRow("an attribute in a cell") << "italic" << false;
}

void TestNoteRepository::searchFindsWhatTheUserSees()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    Note note = makeNote("groceries", "");
    note.body = QString::fromUtf8(
        R"([{"insert":"Groceries\nmilk\n"},{"attributes":{"bold":true},"insert":"fresh"},)"
        R"({"insert":" bu"},{"attributes":{"italic":true},"insert":"tter"},)"
        R"({"attributes":{"list":"bullet"},"insert":"\n"},)"
        R"({"insert":{"zentrio-notes-attachment":"zentrio-notes://attachment/abc"}},)"
        R"({"attributes":{"link":"https://example.com"},"insert":"shop"},{"insert":"\n"},)"
        R"({"insert":{"table":"{\"cells\":[[[{\"insert\":\"quinoa\"}],)"
        R"([{\"attributes\":{\"italic\":true},\"insert\":\"lentils\"},)"
        R"({\"insert\":\"\\n\"},{\"insert\":\"soaked\"}]],[\"barley\",[]]],)"
        R"(\"hasHeader\":true}"}},{"insert":"\n"}])");
    QVERIFY(m_notes->insert(note));
    QCOMPARE(m_notes->search(query).size(), found ? 1 : 0);
    QCOMPARE(m_notes->searchSummaries(query).size(), found ? 1 : 0);
    // What the index holds adds nothing to the note's own views.
    QCOMPARE(m_notes->getById("groceries")->preview(), QStringLiteral("milk fresh butter shop"));
}

void TestNoteRepository::searchTextThatIsNotQuerySyntax_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("hyphenated word") << "e-mail" << QStringList({"email"});
    QTest::newRow("apostrophe") << "don't" << QStringList({"dont"});
    QTest::newRow("decimal number") << "10.5" << QStringList({"number"});
    QTest::newRow("c++ is the prefix c") << "c++" << QStringList({"code"});
    QTest::newRow("word with a colon") << "TODO:" << QStringList({"todo"});
    QTest::newRow("a lone quote, nothing to search yet")
        << "\"" << QStringList({"code", "dont", "email", "number", "phrase", "todo"});
    QTest::newRow("a lone quote after a word") << "panic \"" << QStringList({"dont"});
    QTest::newRow("a trailing operator is a word") << "milk AND" << QStringList({"todo"});
    QTest::newRow("an opening quote while typing") << "\"exact phr" << QStringList({"phrase"});
    QTest::newRow("a parenthesis") << "(buy" << QStringList({"todo"});
    // Valid query syntax keeps its meaning.
    QTest::newRow("OR") << "panic OR milk" << QStringList({"dont", "todo"});
    QTest::newRow("NOT") << "send NOT please" << QStringList();
    QTest::newRow("a phrase") << "\"exact phrase\"" << QStringList({"phrase"});
    QTest::newRow("words in another order are not the phrase")
        << "\"phrase exact\"" << QStringList();
    QTest::newRow("NEAR") << "NEAR(buy milk) todo" << QStringList({"todo"});
}

void TestNoteRepository::searchTextThatIsNotQuerySyntax()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    for (const Note &note :
         {makeNote("email", "Send an e-mail please", "", 0), makeNote("dont", "Don't panic", "", 1),
          makeNote("number", "Price 10.5 euro", "", 2), makeNote("code", "Write c++ code", "", 3),
          makeNote("todo", "TODO: buy milk and bread", "", 4),
          makeNote("phrase", "An exact phrase here", "", 5)})
        QVERIFY(m_notes->insert(note));
    QCOMPARE(sorted(ids(m_notes->search(query))), expected);
}

void TestNoteRepository::summariesMatchWholeNotes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("argument");
    QTest::newRow("all notes") << "all"
                               << "";
    QTest::newRow("all notes, one stored far after the others") << "all"
                                                                << "far";
    QTest::newRow("a notebook") << "notebook"
                                << "A";
    QTest::newRow("no notebook") << "notebook"
                                 << "";
    QTest::newRow("a notebook with only trashed notes") << "notebook"
                                                        << "T";
    QTest::newRow("the trash") << "trash"
                               << "";
    // A search that matches most notes reads every note's row; one with a few matches looks
    // them up one by one: both ways must agree with whole notes.
    QTest::newRow("search matching most notes") << "search"
                                                << "s";
    QTest::newRow("search matching a few") << "search"
                                           << "apple";
    QTest::newRow("search over row ids far apart") << "search"
                                                   << "far";
    QTest::newRow("search with operators") << "search"
                                           << "apple OR plain";
    QTest::newRow("search of text that is not query syntax") << "search"
                                                             << "e-mail";
    QTest::newRow("search of a table cell") << "search"
                                            << "cellword";
    QTest::newRow("search matching nothing") << "search"
                                             << "nothingatall";
    QTest::newRow("search of blanks") << "search"
                                      << "   ";
    QTest::newRow("search of nothing searchable") << "search"
                                                  << "\"";
}

// The lists of summaries show exactly what the lists of whole notes do: the same notes in
// the same order, with the same titles, previews and fields (NoteSummary::fromNote() of
// each note), whatever the notes hold.
void TestNoteRepository::summariesMatchWholeNotes()
{
    QFETCH(QString, list);
    QFETCH(QString, argument);

    const auto add = [&](Note note) {
        QVERIFY(m_notes->insert(note));
    };
    add(makeNote("plain", "Shopping list\nmilk, eggs and apples", "A", 1));
    add(makeNote("tie-1", "Same time first\nsome words", "A", 5));
    add(makeNote("tie-2", "Same time second\nsome more words", "", 5));
    add(makeNote("no-title", "\nOnly a preview line, see", "A", 7));
    add(makeNote("blank", "", "", 8));
    Note empty = makeNote("empty", "", "", 9);
    empty.body = QStringLiteral("[{\"insert\":\"\\n\"}]");
    add(empty);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    add(makeNote("long", "Long story\n" + QString(119, u's') + smile + " and so on", "A", 10));
    Note notJson = makeNote("not-json", "", "", 11);
    notJson.body = QStringLiteral("plain text, not a body\nsent by e-mail");
    add(notJson);
    Note table = makeNote("table", "", "A", 12);
    table.body = QString::fromUtf8(
        R"([{"insert":"Tasks\n"},{"insert":{"table":"{\"cells\":[[[{\"insert\":\"cellword\"}]]]}"}},)"
        R"({"insert":"\nsee above\n"}])");
    add(table);
    Note shared = makeNote("shared", "Shared apple pie\nsugar", "B", 13);
    shared.isShared = true;
    shared.ownerId = "friend";
    shared.permission = "view";
    shared.syncStatus = SyncStatus::Conflict;
    add(shared);
    Note synced = makeNote("synced", "Synced notes\nstill here", "B", 14);
    synced.syncStatus = SyncStatus::Synced;
    add(synced);
    for (int i = 0; i < 3; ++i) {
        Note trashed = makeNote(QStringLiteral("trashed-%1").arg(i), "Trashed stuff\nso sad",
                                i == 2 ? "T" : "A", 20 + i);
        trashed.deletedAt = QDateTime(QDate(2024, 6, 2), QTime(8, i == 1 ? 0 : 30), Qt::UTC);
        add(trashed);
    }
    // Written by something else than the repository: a time not in the stored form, a body
    // whose index entries went with the change, and views lost on their own.
    QVERIFY(m_fixture->exec("UPDATE notes SET updated_at = '2024-06-01T11:58:00Z' "
                            "WHERE id = 'synced'"));
    QVERIFY(m_fixture->exec("UPDATE notes SET body = ? WHERE id = 'blank'",
                            {body("Changed elsewhere\nsince then")}));
    QVERIFY(m_fixture->exec("DELETE FROM note_summaries WHERE note_rowid = "
                            "(SELECT rowid FROM notes WHERE id = 'plain')"));
    if (argument == QLatin1String("far")) {
        QVERIFY(m_fixture->exec(
            "INSERT INTO notes (rowid, id, notebook_id, body, created_at, updated_at, "
            "modified_at) VALUES (1000000000, 'far', 'A', ?, '2024-06-01T11:59:00.000Z', "
            "'2024-06-01T11:59:00.000Z', '2024-06-01T11:59:00.000Z')",
            {body("Far away\nrow")}));
        QVERIFY(m_notes->update(*m_notes->getById("far")));
    }

    const std::function<QList<Note>()> notesOf[] = {
        [&] { return m_notes->getAll(); },
        [&] { return m_notes->getByNotebook(argument); },
        [&] { return m_notes->getDeleted(); },
        [&] { return m_notes->search(argument); },
    };
    const std::function<QList<NoteSummary>()> summariesOf[] = {
        [&] { return m_notes->summaries(); },
        [&] { return m_notes->summariesByNotebook(argument); },
        [&] { return m_notes->deletedSummaries(); },
        [&] { return m_notes->searchSummaries(argument); },
    };
    const int which = QStringList({"all", "notebook", "trash", "search"}).indexOf(list);
    QVERIFY(which >= 0);
    const QList<Note> notes = notesOf[which]();
    if (argument != QLatin1String("nothingatall") && argument != QLatin1String("T"))
        QVERIFY(!notes.isEmpty());

    // Read straight from SQLite, as the lists do here, and through Qt's driver, as they do
    // where the two cannot share a connection.
    QVERIFY(m_fixture->database()->nativeHandle());
    for (const bool native : {true, false}) {
        m_fixture->database()->setNativeReads(native);
        const QList<NoteSummary> summaries = summariesOf[which]();
        QCOMPARE(ids(summaries), ids(notes));
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const NoteSummary &summary = summaries.at(i);
            const NoteSummary expected = NoteSummary::fromNote(notes.at(i));
            QCOMPARE(summary.notebookId, expected.notebookId);
            QCOMPARE(summary.title, expected.title);
            QCOMPARE(summary.preview, expected.preview);
            QCOMPARE(summary.updatedAt, expected.updatedAt);
            QCOMPARE(summary.deletedAt, expected.deletedAt);
            QCOMPARE(summary.isShared, expected.isShared);
            QCOMPARE(summary.syncStatus, expected.syncStatus);
        }
    }

    // The same lists as row ids, each row's summary read on its own, as a long list reads
    // the rows it shows; and the search again on threads of its own (the far row spreads
    // it over several ranges of row ids).
    if (list == QLatin1String("trash"))
        return;
    const std::function<std::vector<qint64>()> rowIdsOf[] = {
        [&] { return m_notes->rowIds(); },
        [&] { return m_notes->rowIdsByNotebook(argument); },
        nullptr,
        [&] { return m_notes->searchRowIds(argument); },
    };
    std::vector<std::vector<qint64>> rowIdLists{rowIdsOf[which]()};
    // A list's first screen, read on its own: the first rows of the whole list, or its last
    // ones for a list shown oldest first.
    if (list != QLatin1String("search")) {
        const std::optional<QString> notebook =
            list == QLatin1String("notebook") ? std::optional<QString>(argument) : std::nullopt;
        const std::vector<qint64> &whole = rowIdLists.front();
        for (const int count : {1, 3, 100}) {
            const size_t first = std::min(size_t(count), whole.size());
            QCOMPARE(m_notes->firstRowIds(notebook, count, false),
                     std::vector<qint64>(whole.cbegin(), whole.cbegin() + qsizetype(first)));
            QCOMPARE(m_notes->firstRowIds(notebook, count, true),
                     std::vector<qint64>(whole.crbegin(), whole.crbegin() + qsizetype(first)));
        }
    }
    if (list == QLatin1String("search")) {
        BackgroundSearch background(m_notes.get());
        QSignalSpy finished(&background, &BackgroundSearch::finished);
        background.start(argument);
        QVERIFY(background.isRunning());
        QVERIFY(finished.wait());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toString(), argument);
        rowIdLists.push_back(finished.first().at(1).value<std::vector<qint64>>());
        QVERIFY(!background.isRunning());
    }
    for (const std::vector<qint64> &rowIds : rowIdLists) {
        const QHash<qint64, NoteSummary> rows = m_notes->summariesOfRows(rowIds);
        QStringList listed;
        for (const qint64 rowId : rowIds) {
            QVERIFY(rows.contains(rowId));
            listed << rows.value(rowId).id;
            QCOMPARE(m_notes->rowIdOf(rows.value(rowId).id), std::optional<qint64>(rowId));
        }
        QCOMPARE(listed, ids(notes));
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const NoteSummary &summary = rows.value(rowIds.at(size_t(i)));
            QCOMPARE(summary.title, NoteSummary::fromNote(notes.at(i)).title);
            QCOMPARE(summary.preview, NoteSummary::fromNote(notes.at(i)).preview);
        }
    }
}

// Files made elsewhere may keep their text as UTF-16; the lists read it all the same.
void TestNoteRepository::summariesOfAFileInUtf16()
{
    cleanup();
    NotesTest::TemporaryDataDir data;
    const QString path = Platform::databasePath();
    {
        QSqlDatabase created = QSqlDatabase::addDatabase("QSQLITE", "made-elsewhere");
        created.setDatabaseName(path);
        QVERIFY(created.open());
        QSqlQuery query(created);
        QVERIFY(query.exec("PRAGMA encoding = 'UTF-16le'"));
        QVERIFY(query.exec("CREATE TABLE made_elsewhere (x)"));
        query = QSqlQuery();
        created.close();
        created = QSqlDatabase();
        QSqlDatabase::removeDatabase("made-elsewhere");
    }
    Database database;
    QVERIFY(database.open(path));
    QVERIFY(!database.isUtf8());
    QVERIFY(database.runMigrations());
    NoteRepository notes(&database);
    QVERIFY(notes.insert(makeNote("cafe", "Caf\u00e9 \u2615\n\u4e2d\u6587 notes", "A", 0)));
    QVERIFY(notes.insert(makeNote("emoji", "\U0001F600 smile\nnotes", "A", 1)));
    for (const bool native : {true, false}) {
        database.setNativeReads(native);
        const QList<NoteSummary> summaries = notes.searchSummaries("notes");
        QCOMPARE(ids(summaries), ids(notes.search("notes")));
        QCOMPARE(summaries.size(), 2);
        for (const NoteSummary &summary : summaries) {
            const Note note = *notes.getById(summary.id);
            QCOMPARE(summary.title, note.title());
            QCOMPARE(summary.preview, note.preview());
            QCOMPARE(summary.notebookId, QStringLiteral("A"));
            QCOMPARE(summary.updatedAt, note.updatedAt);
        }
        QCOMPARE(notes.summaries().first().title, QStringLiteral("Caf\u00e9 \u2615"));
    }
}

// Search as you type starts a search at every pause; a later one cancels the earlier, which
// is never answered, and a search still under way when its owner goes ends with it.
void TestNoteRepository::backgroundSearchAnswersOnlyTheLatest()
{
    QVERIFY(m_notes->insert(makeNote("apple", "Apple pie", "", 1)));
    QVERIFY(m_notes->insert(makeNote("pear", "Pear cake", "", 2)));

    BackgroundSearch background(m_notes.get());
    QSignalSpy finished(&background, &BackgroundSearch::finished);
    background.start("apple");
    background.start("pear");
    QVERIFY(finished.wait());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("pear"));
    QCOMPARE(finished.first().at(1).value<std::vector<qint64>>(),
             std::vector<qint64>{*m_notes->rowIdOf("pear")});

    finished.clear();
    background.start("apple");
    background.cancel();
    QVERIFY(!background.isRunning());
    QVERIFY(!finished.wait(200));

    {
        BackgroundSearch leaving(m_notes.get());
        leaving.start("cake");
    }
}

// A permanent delete used to be refused by the foreign keys of the note's snapshots,
// attachments and to-do setting, and failed without a word. Now the note goes with all that
// belongs to it, in one transaction, and its attachment files after that.
void TestNoteRepository::hardDeleteTakesEverythingOfTheNote()
{
    AttachmentRepository attachments(m_fixture->database());
    QVERIFY(m_notes->insert(makeNote("doomed", "Doomed note")));
    QVERIFY(m_notes->insert(makeNote("kept", "Kept note")));
    for (const QString &noteId : {QStringLiteral("doomed"), QStringLiteral("kept")}) {
        for (int i = 0; i < 2; ++i) {
            Attachment attachment;
            attachment.id = QStringLiteral("%1-file-%2").arg(noteId).arg(i);
            attachment.noteId = noteId;
            attachment.filename = "photo.png";
            attachment.mimeType = "image/png";
            attachment.sizeBytes = 4;
            attachment.createdAt = QDateTime::currentDateTimeUtc();
            QVERIFY(attachments.insert(attachment));
            QVERIFY(attachments.saveFile(attachment.id, "data"));
        }
        QVERIFY(m_fixture->exec("INSERT INTO note_snapshots VALUES (?, ?, 1, '[]', 'x')",
                                {noteId + "-snap", noteId}));
        QVERIFY(m_notes->setIncludeInTodos(noteId, false));
        QVERIFY(m_fixture->exec("INSERT INTO tasks (id, note_id, text, source, line_index, "
                                "char_offset, extracted_at, note_updated_at) "
                                "VALUES (?, ?, 't', 's', 0, 0, 'x', 'x')",
                                {noteId + "-task", noteId}));
        QVERIFY(m_fixture->exec("INSERT INTO note_operations VALUES (?, ?, 1, 2, 'op', 'x', 0)",
                                {noteId + "-op", noteId}));
    }

    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(m_notes->hardDelete("doomed"));
    QCOMPARE(changed.count(), 1);
    const auto change = changed.at(0).at(0).value<StoreChange>();
    QCOMPARE(change.purged, QSet<QString>({"doomed"}));
    QVERIFY(change.stored.isEmpty());

    QVERIFY(!m_notes->getById("doomed"));
    for (const char *table :
         {"note_snapshots", "attachments", "note_task_settings", "tasks", "note_operations"}) {
        QCOMPARE(m_fixture
                     ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE note_id = "
                                             "'doomed'")
                                  .arg(QLatin1String(table)))
                     .toInt(),
                 0);
        QCOMPARE(m_fixture
                     ->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE note_id = 'kept'")
                                  .arg(QLatin1String(table)))
                     .toInt(),
                 table == QLatin1String("attachments") ? 2 : 1);
    }
    QVERIFY(!QFile::exists(AttachmentRepository::filePath("doomed-file-0")));
    QVERIFY(!QFile::exists(AttachmentRepository::filePath("doomed-file-1")));
    QVERIFY(QFile::exists(AttachmentRepository::filePath("kept-file-0")));

    // The application state's reaction to the purge finds nothing left to remove.
    QSignalSpy attachmentsChanged(&attachments, &AttachmentRepository::changed);
    QVERIFY(attachments.deleteByNoteId("doomed"));
    QCOMPARE(attachmentsChanged.count(), 0);

    // A note without anything of its own, and a note that is not there.
    QVERIFY(m_notes->insert(makeNote("bare", "Bare")));
    QVERIFY(m_notes->hardDelete("bare"));
    QVERIFY(m_notes->hardDelete("never-there"));
}

void TestNoteRepository::failedHardDeleteKeepsEverything()
{
    AttachmentRepository attachments(m_fixture->database());
    QVERIFY(m_notes->insert(makeNote("n1", "Note")));
    Attachment attachment;
    attachment.id = "file-1";
    attachment.noteId = "n1";
    attachment.filename = "a.txt";
    attachment.mimeType = "text/plain";
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    QVERIFY(attachments.insert(attachment));
    QVERIFY(attachments.saveFile("file-1", "bytes"));
    QVERIFY(m_fixture->exec("INSERT INTO note_snapshots VALUES ('s1', 'n1', 1, '[]', 'x')"));
    // Something refuses the delete of the note itself, after its snapshots went.
    QVERIFY(m_fixture->exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON notes "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    QSignalSpy changed(m_notes.get(), &NoteRepository::changed);
    QVERIFY(!m_notes->hardDelete("n1"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_notes->getById("n1"));
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_snapshots").toInt(), 1);
    QVERIFY(attachments.getById("file-1"));
    QCOMPARE(attachments.loadFile("file-1"), QByteArray("bytes"));
    QCOMPARE(ids(m_notes->search("note")), QStringList({"n1"}));
}

// The sync engine writes a pulled batch inside a transaction it begins on the connection:
// the repository's own units of work join it, so the batch stands or falls as a whole.
void TestNoteRepository::writesJoinACallersTransaction()
{
    QSqlDatabase db = m_fixture->database()->db();
    QVERIFY(db.transaction());
    QVERIFY(m_notes->insert(makeNote("a", "Alpha")));
    QVERIFY(m_notes->insert(makeNote("b", "Beta")));
    QVERIFY(db.rollback());
    QVERIFY(m_notes->getAll().isEmpty());
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 0);

    const QSignalBlocker blocker(m_notes.get());
    QVERIFY(db.transaction());
    QVERIFY(m_notes->insert(makeNote("a", "Alpha")));
    Note b = makeNote("b", "Beta");
    QVERIFY(m_notes->insert(b));
    b.body = body("Beta changed");
    QVERIFY(m_notes->update(b));
    QVERIFY(db.commit());
    QCOMPARE(ids(m_notes->search("changed")), QStringList({"b"}));
    QCOMPARE(ids(m_notes->search("alpha")), QStringList({"a"}));
}

void TestNoteRepository::purgeInARolledBackTransactionKeepsItsFiles_data()
{
    addTransactionRows();
}

// The sync engine applies a pulled batch in one transaction; when the batch fails, the purges
// in it are undone, and the notes come back with their attachment files.
void TestNoteRepository::purgeInARolledBackTransactionKeepsItsFiles()
{
    QFETCH(bool, onConnection);
    AttachmentRepository attachments(m_fixture->database());
    QVERIFY(m_notes->insert(makeNote("n1", "Purged in a failed batch")));
    QVERIFY(attach(attachments, "n1", "n1-file"));

    OuterTransaction batch(m_fixture->database(), onConnection);
    QVERIFY(batch.begin());
    QVERIFY(m_fixture->database()->isInTransaction());
    QVERIFY(m_notes->hardDelete("n1"));
    QVERIFY(!m_notes->getById("n1"));
    QVERIFY(fileExists("n1-file"));
    QVERIFY(batch.rollback());
    QVERIFY(!m_fixture->database()->isInTransaction());
    QCoreApplication::processEvents();

    QVERIFY(m_notes->getById("n1"));
    QVERIFY(attachments.getById("n1-file"));
    QCOMPARE(attachments.loadFile("n1-file"), QByteArray("data"));

    // Nothing of the undone purge is left over to act on a later commit.
    QVERIFY(m_notes->insert(makeNote("n2", "Written later")));
    QCoreApplication::processEvents();
    QVERIFY(fileExists("n1-file"));
}

void TestNoteRepository::purgeFilesGoOnceTheTransactionCommits_data()
{
    addTransactionRows();
}

void TestNoteRepository::purgeFilesGoOnceTheTransactionCommits()
{
    QFETCH(bool, onConnection);
    AttachmentRepository attachments(m_fixture->database());
    QVERIFY(m_notes->insert(makeNote("n1", "Purged in a batch")));
    QVERIFY(attach(attachments, "n1", "n1-file"));
    QVERIFY(m_notes->insert(makeNote("n2", "Not purged")));
    QVERIFY(attach(attachments, "n2", "n2-file"));
    // Its purge fails: its files stay, and the batch goes on.
    QVERIFY(m_notes->insert(makeNote("n3", "Refused")));
    QVERIFY(attach(attachments, "n3", "n3-file"));
    QVERIFY(m_fixture->exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON notes "
                            "WHEN old.id = 'n3' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    OuterTransaction batch(m_fixture->database(), onConnection);
    QVERIFY(batch.begin());
    QVERIFY(m_notes->hardDelete("n1"));
    QVERIFY(!m_notes->hardDelete("n3"));
    QVERIFY(fileExists("n1-file"));
    QVERIFY(batch.commit());
    if (onConnection)
        QTRY_VERIFY(!fileExists("n1-file")); // on the next turn of the event loop
    else
        QVERIFY(!fileExists("n1-file")); // before commit() returns
    QVERIFY(fileExists("n2-file"));
    QVERIFY(fileExists("n3-file"));
    QVERIFY(m_notes->getById("n3"));

    // Outside a transaction a purge removes its files at once, as before.
    QVERIFY(m_fixture->exec("DROP TRIGGER refuse"));
    QVERIFY(m_notes->hardDelete("n2"));
    QVERIFY(!fileExists("n2-file"));
}

// A batch that purges a note and then brings its attachment back (the server still has it)
// keeps the file the attachment's row names.
void TestNoteRepository::purgeUndoneInsideACommittedTransaction()
{
    AttachmentRepository attachments(m_fixture->database());
    QVERIFY(m_notes->insert(makeNote("n1", "Purged, then back")));
    QVERIFY(attach(attachments, "n1", "n1-file"));

    QVERIFY(m_fixture->database()->transaction());
    QVERIFY(m_notes->hardDelete("n1"));
    QVERIFY(m_notes->insert(makeNote("n1", "Purged, then back")));
    Attachment again = Attachment();
    again.id = "n1-file";
    again.noteId = "n1";
    again.filename = "photo.png";
    again.mimeType = "image/png";
    again.sizeBytes = 4;
    again.createdAt = QDateTime::currentDateTimeUtc();
    QVERIFY(attachments.insert(again));
    QVERIFY(m_fixture->database()->commit());
    QCoreApplication::processEvents();
    QCOMPARE(attachments.loadFile("n1-file"), QByteArray("data"));
}

// Rows changed by anything but this repository never show a title, preview or search hit
// of a body they no longer have; the next write through the repository indexes them again.
void TestNoteRepository::otherWritersNeverLeaveStaleViews()
{
    QVERIFY(m_notes->insert(makeNote("n1", "Old title\nold words")));
    QVERIFY(m_fixture->exec("UPDATE notes SET body = ? WHERE id = 'n1'",
                            {body("New title\nnew words")}));
    const Note changed = *m_notes->getById("n1");
    QCOMPARE(changed.title(), QStringLiteral("New title"));
    QCOMPARE(changed.preview(), QStringLiteral("new words"));
    QVERIFY(m_notes->search("old").isEmpty());

    QVERIFY(m_notes->update(changed));
    QCOMPARE(ids(m_notes->search("new")), QStringList({"n1"}));

    QVERIFY(m_fixture->exec("INSERT INTO notes (id, body, created_at, updated_at, modified_at) "
                            "VALUES ('raw', ?, 'x', 'x', 'x')",
                            {body("Raw insert\nbody")}));
    QCOMPARE(m_notes->getById("raw")->title(), QStringLiteral("Raw insert"));
    QVERIFY(m_fixture->exec("DELETE FROM notes WHERE id = 'n1'"));
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM notes_fts").toInt(), 0);
    QCOMPARE(m_fixture->scalar("SELECT count(*) FROM note_summaries").toInt(), 0);
}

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
