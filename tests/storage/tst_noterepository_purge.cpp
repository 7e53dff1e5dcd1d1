// SPDX-License-Identifier: MIT
// Notes: deleting one for good with everything that belongs to it, and writes inside a
// transaction of the caller's.
#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/noterepository.h"
#include "tests/storage/noterepositorytestcase.h"
#include "tests/storage/storagefixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

using StorageTest::body;
using StorageTest::ids;
using StorageTest::makeNote;

namespace {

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

class TestNoteRepositoryPurge : public StorageTest::NoteRepositoryTestCase
{
    Q_OBJECT

private slots:
    void hardDeleteTakesEverythingOfTheNote();
    void failedHardDeleteKeepsEverything();
    void writesJoinACallersTransaction();
    void purgeInARolledBackTransactionKeepsItsFiles_data();
    void purgeInARolledBackTransactionKeepsItsFiles();
    void purgeFilesGoOnceTheTransactionCommits_data();
    void purgeFilesGoOnceTheTransactionCommits();
    void purgeUndoneInsideACommittedTransaction();
};

// A permanent delete used to be refused by the foreign keys of the note's snapshots,
// attachments and to-do setting, and failed without a word. Now the note goes with all that
// belongs to it, in one transaction, and its attachment files after that.
void TestNoteRepositoryPurge::hardDeleteTakesEverythingOfTheNote()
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

void TestNoteRepositoryPurge::failedHardDeleteKeepsEverything()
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
void TestNoteRepositoryPurge::writesJoinACallersTransaction()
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

void TestNoteRepositoryPurge::purgeInARolledBackTransactionKeepsItsFiles_data()
{
    addTransactionRows();
}

// The sync engine applies a pulled batch in one transaction; when the batch fails, the purges
// in it are undone, and the notes come back with their attachment files.
void TestNoteRepositoryPurge::purgeInARolledBackTransactionKeepsItsFiles()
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

void TestNoteRepositoryPurge::purgeFilesGoOnceTheTransactionCommits_data()
{
    addTransactionRows();
}

void TestNoteRepositoryPurge::purgeFilesGoOnceTheTransactionCommits()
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
void TestNoteRepositoryPurge::purgeUndoneInsideACommittedTransaction()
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

QTEST_GUILESS_MAIN(TestNoteRepositoryPurge)
#include "tst_noterepository_purge.moc"
