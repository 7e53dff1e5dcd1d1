// SPDX-License-Identifier: MIT
// Attachment records and their files.

#include "storage/attachmentrepository.h"
#include "storage/database.h"
#include "storage/platform.h"
#include "tests/storage/storagefixture.h"
#include "tests/support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// sizeBytes is larger than any 32-bit integer, so a round trip through the database checks that
// the size is stored as 64-bit. secondsAfter shifts createdAt, which is what the lists below are
// ordered by.
Attachment makeAttachment(const QString &id, const QString &noteId, int secondsAfter = 0)
{
    Attachment attachment;
    attachment.id = id;
    attachment.noteId = noteId;
    attachment.filename = id + QStringLiteral(".png");
    attachment.mimeType = QStringLiteral("image/png");
    attachment.sizeBytes = 1234567890123;
    attachment.createdAt =
        QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).addSecs(secondsAfter);
    return attachment;
}

// The ids are kept in the order the repository returned the attachments, so list checks test that
// order.
QStringList ids(const QList<Attachment> &attachments)
{
    QStringList result;
    for (const Attachment &attachment : attachments)
        result << attachment.id;
    return result;
}

// Hidden entries and directories are included, so leftover dot-prefixed files and folders show up.
// The list is sorted by name, and a folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Every test gets a fresh fixture and repository from init(), so no test sees another's rows or
// files.
class TestAttachmentRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertAndRead();
    void insertForUnknownNote();
    void lists();
    void markSynced();
    void markRefused();
    void saveAndLoad();
    void saveAfterFolderWasDeleted();
    void saveOnFullDiskFailsAndKeepsTheOldFile_data();
    void saveOnFullDiskFailsAndKeepsTheOldFile();
    void filePathAllowsOnlyPlainNames_data();
    void filePathAllowsOnlyPlainNames();
    void unsafeIdWritesNothing();
    void deleteById();
    void failedRecordDeleteKeepsTheFile();
    void deleteByNoteId();
    void filesWithoutRecordAreRemoved();

private:
    std::unique_ptr<StorageTest::StorageFixture> m_fixture;
    std::unique_ptr<AttachmentRepository> m_attachments;
};

// Two notes are inserted because attachments must refer to an existing note. insertForUnknownNote
// shows that the foreign key is enforced. Only the columns without defaults are filled.
void TestAttachmentRepository::init()
{
    m_fixture = std::make_unique<StorageTest::StorageFixture>();
    QVERIFY(m_fixture->isReady());
    m_attachments = std::make_unique<AttachmentRepository>(m_fixture->database());
    for (const char *id : {"note-a", "note-b"}) {
        QVERIFY(m_fixture->exec("INSERT INTO notes (id, body, created_at, updated_at, "
                                "modified_at) VALUES (?, '[]', 'x', 'x', 'x')",
                                {QString::fromLatin1(id)}));
    }
}

// The repository is released before the fixture that owns its Database.
void TestAttachmentRepository::cleanup()
{
    m_attachments.reset();
    m_fixture.reset();
}

// The spy is created before the first insert so it counts that insert's signal. A second insert
// with the same id must fail with a warning and emit nothing, which leaves the count at 1.
void TestAttachmentRepository::insertAndRead()
{
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);
    Attachment attachment = makeAttachment("att-1", "note-a");
    attachment.syncStatus = SyncStatus::Synced;
    QVERIFY(m_attachments->insert(attachment));
    QCOMPARE(changed.count(), 1);

    const std::optional<Attachment> read = m_attachments->getById("att-1");
    QVERIFY(read);
    QCOMPARE(read->noteId, QStringLiteral("note-a"));
    QCOMPARE(read->filename, QStringLiteral("att-1.png"));
    QCOMPARE(read->mimeType, QStringLiteral("image/png"));
    QCOMPARE(read->sizeBytes, Q_INT64_C(1234567890123));
    QCOMPARE(read->createdAt, attachment.createdAt);
    QCOMPARE(read->syncStatus, SyncStatus::Synced);
    QVERIFY(read->isImage());
    QVERIFY(!m_attachments->getById("missing"));

    // ignoreMessage must be called before the warning appears. QTest also fails the test if the
    // expected warning never comes, so the failure path is checked as well.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::insert failed: .+"));
    QVERIFY(!m_attachments->insert(attachment));
    QCOMPARE(changed.count(), 1);
}

// The insert fails on the foreign key. Neither a record nor a signal may remain.
void TestAttachmentRepository::insertForUnknownNote()
{
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::insert failed: .*FOREIGN KEY"));
    QVERIFY(!m_attachments->insert(makeAttachment("att-1", "no-such-note")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_attachments->getById("att-1"));
}

// second-z and second-a have the same createdAt. They come back in insertion order, not id order,
// which is why second-z comes first. getAll puts synced first because its time is 5 seconds.
// getPending leaves synced out.
void TestAttachmentRepository::lists()
{
    Attachment synced = makeAttachment("synced", "note-b", 5);
    synced.syncStatus = SyncStatus::Synced;
    // Added in this order; two of them within the same millisecond.
    for (const Attachment &attachment :
         {makeAttachment("third", "note-a", 30), makeAttachment("first", "note-a", 10),
          makeAttachment("second-z", "note-a", 20), makeAttachment("second-a", "note-a", 20),
          synced})
        QVERIFY(m_attachments->insert(attachment));

    QCOMPARE(ids(m_attachments->getByNoteId("note-a")),
             QStringList({"first", "second-z", "second-a", "third"}));
    QCOMPARE(ids(m_attachments->getAll()),
             QStringList({"synced", "first", "second-z", "second-a", "third"}));
    QCOMPARE(ids(m_attachments->getPending()),
             QStringList({"first", "second-z", "second-a", "third"}));
    QVERIFY(m_attachments->getByNoteId("nobody").isEmpty());
}

// Changing the sync status emits no changed signal, so the count stays 0.
void TestAttachmentRepository::markSynced()
{
    QVERIFY(m_attachments->insert(makeAttachment("att-1", "note-a")));
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);
    QVERIFY(m_attachments->markSynced("att-1"));
    QCOMPARE(m_attachments->getById("att-1")->syncStatus, SyncStatus::Synced);
    QVERIFY(m_attachments->getPending().isEmpty());
    QCOMPARE(changed.count(), 0);

    // A TEMP trigger exists only on this connection and goes away when the fixture closes. The
    // text given to RAISE appears in the repository's warning.
    QVERIFY(m_fixture->exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON attachments "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::markSynced failed: refused"));
    QVERIFY(!m_attachments->markSynced("att-1"));
}

// A refused attachment is moved to Conflict, which is also what keeps it out of getPending.
void TestAttachmentRepository::markRefused()
{
    QVERIFY(m_attachments->insert(makeAttachment("att-1", "note-a")));
    QVERIFY(m_attachments->markRefused("att-1"));
    // Neither uploaded again nor counted as synced.
    QCOMPARE(m_attachments->getById("att-1")->syncStatus, SyncStatus::Conflict);
    QVERIFY(m_attachments->getPending().isEmpty());
}

// An empty byte array still creates a file of size 0. Saving a shorter content over the 300000
// bytes must leave no tail, so loadFile returns exactly "second".
void TestAttachmentRepository::saveAndLoad()
{
    const QString folder = Platform::attachmentsDir();
    QVERIFY(m_attachments->saveFile("empty", QByteArray()));
    QVERIFY(QFile::exists(folder + "/empty"));
    QCOMPARE(QFileInfo(folder + "/empty").size(), 0);

    const QByteArray first(300000, 'a');
    QVERIFY(m_attachments->saveFile("att-1", first));
    QCOMPARE(m_attachments->loadFile("att-1"), first);
    QVERIFY(m_attachments->saveFile("att-1", "second"));
    QCOMPARE(m_attachments->loadFile("att-1"), QByteArray("second"));
    QCOMPARE(m_attachments->filePath("att-1"), folder + "/att-1");

    // Written through a file beside the target, of which nothing is left.
    QCOMPARE(filesIn(folder), QStringList({"att-1", "empty"}));
    // A missing file loads as an empty array, the same as an empty file.
    QCOMPARE(m_attachments->loadFile("missing"), QByteArray());
}

// The folder is removed first, so saveFile must create it again before writing.
void TestAttachmentRepository::saveAfterFolderWasDeleted()
{
    QVERIFY(QDir(Platform::attachmentsDir()).removeRecursively());
    QVERIFY(m_attachments->saveFile("att-1", "bytes"));
    QCOMPARE(m_attachments->loadFile("att-1"), QByteArray("bytes"));
}

// The size rows cover both a small write and a 100 KB write. Each is tried with no prior file and
// with a file that already exists.
void TestAttachmentRepository::saveOnFullDiskFailsAndKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("old"); // the file there before; none when empty
    QTest::addColumn<int>("size");
    QTest::newRow("new file, a few bytes") << QByteArray() << 10;
    QTest::newRow("new file, 100 KB") << QByteArray() << 100000;
    QTest::newRow("replacing a file, a few bytes") << QByteArray("the first bytes") << 10;
    QTest::newRow("replacing a file, 100 KB") << QByteArray("the first bytes") << 100000;
}

// A write onto a full disk is reported as failed and logged; the file that was there
// stays whole, and no empty or cut file takes its place.
void TestAttachmentRepository::saveOnFullDiskFailsAndKeepsTheOldFile()
{
    // QSKIP returns before the environment is touched, so nothing needs restoring in that case.
    QFETCH(QByteArray, old);
    QFETCH(int, size);

    NotesTest::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    // NOTES_DATA_DIR redirects Platform's paths onto the full disk. The scope guard restores the
    // variable even when a QVERIFY below returns early.
    const QByteArray previousDataDir = qgetenv("NOTES_DATA_DIR");
    qputenv("NOTES_DATA_DIR", disk.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("NOTES_DATA_DIR", previousDataDir); });

    // The folder is read after the variable changes, so it names the folder on the full disk.
    const QString folder = Platform::attachmentsDir();
    if (!old.isEmpty())
        QVERIFY(m_attachments->saveFile("att-1", old));
    // The disk is filled only after the old file is written, so that first save can still succeed.
    QVERIFY(disk.fill());

    // Either warning is accepted, since where the failure shows up can depend on the size being
    // written.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::saveFile (commit failed|short "
                                            "write):"));
    QVERIFY(!m_attachments->saveFile("att-1", QByteArray(size, 'n')));
    // Only the old file may remain, with no temporary file beside it and nothing at all when there
    // was no old file.
    QCOMPARE(filesIn(folder), old.isEmpty() ? QStringList() : QStringList{"att-1"});
    QCOMPARE(m_attachments->loadFile("att-1"), old);
}

// Allowed ids use ASCII letters, digits, dots, underscores and hyphens, do not start with a dot or
// hyphen, and are at most 128 characters long. 129 characters is rejected.
void TestAttachmentRepository::filePathAllowsOnlyPlainNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("uuid") << "123e4567-e89b-12d3-a456-426614174000" << true;
    QTest::newRow("hex of an imported resource") << "0123456789abcdef0123456789ABCDEF" << true;
    QTest::newRow("dots and underscores inside") << "file_1.v2-x" << true;
    QTest::newRow("128 characters") << QString(128, u'a') << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("hidden file") << ".config" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("parent path") << "../client_id" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
    QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9") << false;
    QTest::newRow("leading hyphen") << "-rf" << false;
    QTest::newRow("129 characters") << QString(129, u'a') << false;
}

// filePath is static. A rejected id gives an empty path, never a path outside the folder.
void TestAttachmentRepository::filePathAllowsOnlyPlainNames()
{
    QFETCH(QString, id);
    QFETCH(bool, allowed);
    const QString path = AttachmentRepository::filePath(id);
    if (allowed)
        QCOMPARE(path, Platform::attachmentsDir() + QLatin1Char('/') + id);
    else
        QVERIFY(path.isEmpty());
}

// An unsafe id has no path, so the open fails. The file it would have escaped to must not exist,
// and the attachments folder must stay empty. Loading such an id returns an empty array.
void TestAttachmentRepository::unsafeIdWritesNothing()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::saveFile open failed:"));
    QVERIFY(!m_attachments->saveFile("../escaped", "bytes"));
    QVERIFY(!QFile::exists(m_fixture->dataDir() + "/escaped"));
    QVERIFY(filesIn(Platform::attachmentsDir()).isEmpty());
    QCOMPARE(m_attachments->loadFile("../client_id"), QByteArray());
}

// Each successful deletion emits changed once, including one whose file was never saved.
void TestAttachmentRepository::deleteById()
{
    QVERIFY(m_attachments->insert(makeAttachment("att-1", "note-a")));
    QVERIFY(m_attachments->insert(makeAttachment("no-file", "note-a")));
    QVERIFY(m_attachments->saveFile("att-1", "bytes"));
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);

    QVERIFY(m_attachments->deleteById("att-1"));
    QVERIFY(!m_attachments->getById("att-1"));
    QVERIFY(!QFile::exists(m_attachments->filePath("att-1")));
    QCOMPARE(changed.count(), 1);

    // A file that is already gone is no error.
    QVERIFY(m_attachments->deleteById("no-file"));
    QVERIFY(!m_attachments->getById("no-file"));
    QCOMPARE(changed.count(), 2);
}

// The record goes first: when that fails, the file it names is still there.
void TestAttachmentRepository::failedRecordDeleteKeepsTheFile()
{
    QVERIFY(m_attachments->insert(makeAttachment("att-1", "note-a")));
    QVERIFY(m_attachments->saveFile("att-1", "bytes"));
    QVERIFY(m_fixture->exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON attachments "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^AttachmentRepository::deleteById failed: refused"));
    QVERIFY(!m_attachments->deleteById("att-1"));
    QVERIFY(m_attachments->getById("att-1"));
    QCOMPARE(m_attachments->loadFile("att-1"), QByteArray("bytes"));
    QCOMPARE(changed.count(), 0);
}

// With nothing to delete the call still succeeds and emits nothing. Afterwards, changed fires once
// for each deleted attachment (two here), and only note-b's file is left.
void TestAttachmentRepository::deleteByNoteId()
{
    QSignalSpy changed(m_attachments.get(), &AttachmentRepository::changed);
    QVERIFY(m_attachments->deleteByNoteId("note-a"));
    QCOMPARE(changed.count(), 0);

    for (const Attachment &attachment :
         {makeAttachment("a1", "note-a"), makeAttachment("a2", "note-a", 1),
          makeAttachment("b1", "note-b")}) {
        QVERIFY(m_attachments->insert(attachment));
        QVERIFY(m_attachments->saveFile(attachment.id, "x"));
    }
    changed.clear();
    QVERIFY(m_attachments->deleteByNoteId("note-a"));
    QCOMPARE(changed.count(), 2);
    QVERIFY(m_attachments->getByNoteId("note-a").isEmpty());
    QCOMPARE(filesIn(Platform::attachmentsDir()), QStringList({"b1"}));
}

// The hidden file has no matching record either, so it counts as an orphan, while the directory is
// left in place.
void TestAttachmentRepository::filesWithoutRecordAreRemoved()
{
    QVERIFY(m_attachments->insert(makeAttachment("a1", "note-a")));
    QVERIFY(m_attachments->saveFile("a1", "recorded"));
    QVERIFY(m_attachments->saveFile("orphan", "no record"));
    const QString folder = Platform::attachmentsDir();
    QVERIFY(QDir(folder).mkdir("kept-folder"));
    QFile hidden(folder + "/.a1.XyZ123");
    QVERIFY(hidden.open(QIODevice::WriteOnly) && hidden.write("half") == 4);
    hidden.close();

    // A record may be stored after its file inside a transaction: nothing goes while one is
    // open.
    QVERIFY(m_fixture->database()->transaction());
    QVERIFY(m_attachments->insert(makeAttachment("a2", "note-a")));
    // While the transaction is open, the sweep returns 0 and removes nothing.
    QCOMPARE(m_attachments->removeFilesWithoutRecord(), 0);
    QCOMPARE(filesIn(folder), QStringList({".a1.XyZ123", "a1", "kept-folder", "orphan"}));
    // The rollback discards a2's record. The sweep then removes the two files without a record,
    // orphan and the hidden one, and keeps a1 with its content.
    QVERIFY(m_fixture->database()->rollback());

    QCOMPARE(m_attachments->removeFilesWithoutRecord(), 2);
    QCOMPARE(filesIn(folder), QStringList({"a1", "kept-folder"}));
    QCOMPARE(m_attachments->loadFile("a1"), QByteArray("recorded"));
}

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAttachmentRepository)
#include "tst_attachmentrepository.moc"
