// SPDX-License-Identifier: MIT
#include "services/backupservice.h"

#include "services/joplinimportservice.h"
#include "services/notestationimportservice.h"
#include "services/zipunpacker.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/dateutil.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/services/backuptestcase.h"
#include "tests/services/servicestore.h"
#include "tests/support/fulldisk.h"
#include "tests/support/storefileways.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using NotesTest::ServiceStore;
using NotesTest::ZipWriter;
using namespace BackupTest;

namespace {

using NotesTest::writeFile;

/// Puts a folder of fake programs first on PATH while it lives.
class FakePrograms
{
public:
    // The temporary folder goes in front of the saved PATH, so a script named like a real program
    // is found first. The ':' separator assumes a POSIX PATH, and the old value is kept byte for
    // byte so it can be put back as it was.
    FakePrograms() : m_previous(qgetenv("PATH"))
    {
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_previous);
    }
    // The destructor body runs before m_dir is destroyed, so PATH stops naming the folder before
    // the folder and its scripts are removed.
    ~FakePrograms() { qputenv("PATH", m_previous); }

    // Writes the script under a "#!/bin/sh" line and makes it executable for the owner only. It
    // returns false if either step fails, so a test that checks it stops before running the
    // service with no fake program in place.
    bool add(const QString &name, const QByteArray &script)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, "#!/bin/sh\n" + script + '\n') &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    /// PATH holds nothing but the fake programs.
    void hideTheRealOnes() { qputenv("PATH", m_dir.path().toUtf8()); }

private:
    // Lives exactly as long as the object; it is declared before m_previous, so it is created
    // first and destroyed last.
    QTemporaryDir m_dir;
    // PATH as it was at construction, restored by the destructor even after hideTheRealOnes has
    // replaced it.
    QByteArray m_previous;
};

} // namespace

/**
 * Backup and restore under faults: the chosen file replaced whole or kept, the
 * outside programs failing, a full disk, unsafe record ids, and backups that are
 * broken or hostile.
 */
class TestBackupServiceFaults : public BackupTestCase
{
    Q_OBJECT

private slots:
    void backupReplacesTheChosenFileWhole();
    void failingZipLeavesTheChosenFile_data();
    void failingZipLeavesTheChosenFile();
    void storeFileIsNeitherTargetNorSource_data();
    void storeFileIsNeitherTargetNorSource();
    void fullDiskKeepsTheOldBackup();
    void fullTemporaryFolderFailsTheBackup();
    void failingUnzipRefusesTheRestore_data();
    void failingUnzipRefusesTheRestore();
    void restoreOpensTheArchiveByItsVeryName();
    void restoreOntoAFullDiskSaysWhy_data();
    void restoreOntoAFullDiskSaysWhy();
    void recordsWithUnsafeIdsAreRefused();
    void storedRecordWithUnsafeIdIsLeftOut();
    void brokenOrHostileBackupIsRefused_data();
    void brokenOrHostileBackupIsRefused();
};

// An export that added to the archive already at the path, rather than replacing it, would carry
// the purged note into the restore below and make it count twice.
void TestBackupServiceFaults::backupReplacesTheChosenFileWhole()
{
    // An older archive at the chosen path, holding a note since purged: it must not come
    // back, and a name without ".zip" stays as chosen.
    const QString path = m_archives.filePath(QStringLiteral("my backup"));
    ZipWriter old;
    // An empty manifest is enough here; the archive only has to be a ZIP that still holds the old
    // note.
    old.addFile(QStringLiteral("manifest.json"), "{}");
    const QString purgedId = UuidGenerator::create();
    old.addFile(QStringLiteral("notes/%1.json").arg(purgedId),
                QJsonDocument(QJsonObject{{"id", purgedId}, {"body", "[]"}}).toJson());
    QVERIFY(old.write(path));

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Kept"), QString(), 1)));
    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    QCOMPARE(result.error, QString());
    // The chosen name has no extension, and the export must write to that name exactly, not beside
    // it.
    QVERIFY(!QFile::exists(path + QStringLiteral(".zip")));

    // A fresh store, so every note after the restore came from the archive and SkipExisting has
    // nothing to skip: one imported note means only "Kept" was in it.
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    QCOMPARE(BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting).imported,
             1);
    QVERIFY(!m_store->state()->notes()->getById(purgedId));
    QCOMPARE(m_store->allNotes().size(), 1);
}

// Each row gives the body of a fake zip script and the start of the error the export must report
// for it.
void TestBackupServiceFaults::failingZipLeavesTheChosenFile_data()
{
    QTest::addColumn<QByteArray>("script"); // the fake zip; empty: no zip at all
    QTest::addColumn<QString>("error");

    // An empty script makes the test hide the real programs, so no zip can be found on PATH at
    // all.
    QTest::newRow("zip missing") << QByteArray()
                                 << "Failed to create ZIP: zip could not be started";
    // Success with no archive written must still count as a failure, not as a saved backup.
    QTest::newRow("zip exits 0 without writing")
        << QByteArray("exit 0") << "Failed to create ZIP: zip wrote no archive";
    // The script's standard error line is expected verbatim after the prefix, so the message has
    // to carry what zip printed.
    QTest::newRow("zip exits with an error")
        << QByteArray("echo 'zip I/O error: No space left on device' >&2; exit 14")
        << "Failed to create ZIP: zip I/O error: No space left on device";
    // $$ is the shell's own process id, so the script ends by a signal instead of an exit code.
    QTest::newRow("zip crashes") << QByteArray("kill -SEGV $$")
                                 << "Failed to create ZIP: zip stopped unexpectedly";
}

void TestBackupServiceFaults::failingZipLeavesTheChosenFile()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(path, "the previous backup"));

    // The block ends FakePrograms before the checks, so PATH is normal again for the rest of the
    // test; a failing QVERIFY inside it returns early and the destructor still restores PATH.
    ImportResult result;
    {
        FakePrograms programs;
        if (script.isEmpty())
            programs.hideTheRealOnes();
        else
            QVERIFY(programs.add(QStringLiteral("zip"), script));
        result = BackupService::exportBackup(path, m_store->store());
    }
    // Only the start is compared, since the service may append more detail after the expected
    // text.
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    // The old file must be byte for byte as it was, so nothing was written to the chosen path
    // before zip succeeded.
    QCOMPARE(NotesTest::readFile(path), QByteArray("the previous backup"));
}

// Makes one row for each pair of a way from storeFileWays and one of the four jobs, so every job
// meets every way of naming a store file.
void TestBackupServiceFaults::storeFileIsNeitherTargetNorSource_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("way");
    for (const QString &way : NotesTest::storeFileWays()) {
        QTest::addRow("backup onto the %s", qPrintable(way)) << "backup" << way;
        QTest::addRow("restore from the %s", qPrintable(way)) << "restore" << way;
        QTest::addRow("Joplin import from the %s", qPrintable(way)) << "Joplin import" << way;
        QTest::addRow("NoteStation import from the %s", qPrintable(way))
            << "NoteStation import" << way;
    }
}

// No backup replaces a file of the store, however it is named, and no restore or import reads
// one as its archive (opening it here and closing it again would end the locks SQLite holds on
// it): each is refused before it begins, and the store stays as it was.
void TestBackupServiceFaults::storeFileIsNeitherTargetNorSource()
{
    QFETCH(QString, job);
    QFETCH(QString, way);
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString database = Platform::databasePath();
    // The helper builds a path that reaches a file of the store in the given way; an empty path
    // would mean the way could not be set up, so the row stops there.
    const QString path = NotesTest::storeFilePath(way, database, m_archives.path());
    QVERIFY(!path.isEmpty());
    // A snapshot of the store's files, compared at the end to show that the refused job touched
    // none of them.
    const QString before = NotesTest::storeFilesState(database);

    ImportResult result;
    QString error;
    // A backup is refused with a message about overwriting; the three reading jobs share a single
    // message, built below.
    if (job == QLatin1String("backup")) {
        result = BackupService::exportBackup(path, m_store->store());
        error = QStringLiteral("Failed to save backup: ") + path +
                QStringLiteral(" is a file of the notes store in use; saving over it would destroy "
                               "the notes. Choose another file.");
    } else {
        // A restore and both imports take their archive from the same path and must all refuse it
        // before opening it.
        if (job == QLatin1String("restore"))
            result = BackupService::importBackup(path, m_store->store(), ImportMode::Overwrite);
        else if (job == QLatin1String("Joplin import"))
            result = JoplinImportService::import(path, m_store->store(), {});
        else
            result = NoteStationImportService::import(path, m_store->store(), {});
        error = path + QStringLiteral(" is a file of the notes store in use, not an archive. "
                                      "Choose another file.");
    }
    QCOMPARE(result.error, error);
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    QCOMPARE(NotesTest::storeFilesState(database), before);
    QCOMPARE(m_store->allNotes().size(), 1);
    // No notebook appears, so none of the imports stored anything before the refusal.
    QVERIFY(m_store->allNotebooks().isEmpty());
}

// A backup onto a full disk is no backup: it fails, says so, and the backup that was
// there stays whole.
void TestBackupServiceFaults::fullDiskKeepsTheOldBackup()
{
    // Tests that need a full disk are skipped where one cannot be mounted, with the reason it
    // gives.
    NotesTest::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    // A small archive, written in one piece that only the final flush puts on the disk.
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    // The old backup goes on the small disk first and the disk is filled after, so the file is
    // whole and nothing is left to write with.
    const QString path = disk.filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(path, "the previous backup"));
    QVERIFY(disk.fill());

    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    QVERIFY2(result.error.startsWith(QLatin1String("Failed to save backup: ")),
             qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    QCOMPARE(NotesTest::readFile(path), QByteArray("the previous backup"));
    // The only file left on the disk is the old backup: no temporary or partial archive stays
    // beside it.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("backup.zip")});
}

// The backup is put together in the data folder's staging folder: when that disk fills up
// on the way (here at the attachment's file), no cut archive is saved.
void TestBackupServiceFaults::fullTemporaryFolderFailsTheBackup()
{
    // The disk holds 256 KiB, that is 262144 bytes, so the 400000-byte attachment copied while
    // staging cannot fit.
    NotesTest::FullDisk disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    AppState *state = m_store->state();
    const Note note = makeNote(QStringLiteral("Scan"), QString(), 1);
    QVERIFY(state->notes()->insert(note));
    const Attachment scan = makeAttachment(note.id, QStringLiteral("scan.pdf"));
    QVERIFY(state->attachments()->insert(scan));
    QVERIFY(state->attachments()->saveFile(scan.id, binaryBytes(400000)));

    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    // Replaces the staging folder with a link to the small disk; QFile::link fails if something
    // already exists at that name, so this needs the staging folder to be absent at this point.
    QVERIFY(QFile::link(disk.path(), Platform::dataDir() + QStringLiteral("/staging")));
    const ImportResult result = BackupService::exportBackup(path, state->store());
    QCOMPARE(result.errors, 1);
    QVERIFY2(!result.error.isEmpty(), "the failure is said");
    // No archive at the chosen path, not even a cut one.
    QVERIFY(!QFile::exists(path));
}

// Each row gives the body of a fake unzip script and the start of the error the restore must
// report.
void TestBackupServiceFaults::failingUnzipRefusesTheRestore_data()
{
    QTest::addColumn<QByteArray>("script"); // the fake unzip; empty: no unzip at all
    QTest::addColumn<QString>("error");

    QTest::newRow("unzip missing")
        << QByteArray() << "Failed to extract backup: unzip could not be started";
    // An unzip that reports success but unpacks nothing must still be caught, here as a cut
    // archive.
    QTest::newRow("unzip exits 0 without unpacking")
        << QByteArray("exit 0") << "Failed to extract backup: the archive is cut short";
    // Only the prefix is expected here, so the rest of the message is left free.
    QTest::newRow("unzip exits with an error")
        << QByteArray("echo 'error: disk full' >&2; exit 50") << "Failed to extract backup";
    QTest::newRow("unzip crashes")
        << QByteArray("kill -SEGV $$") << "Failed to extract backup: unzip stopped unexpectedly";
}

void TestBackupServiceFaults::failingUnzipRefusesTheRestore()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString path = m_archives.filePath(QStringLiteral("backup.zip"));
    // The export runs before FakePrograms exists, so it uses the real zip and leaves a good
    // archive for the fake unzip to fail on.
    QCOMPARE(BackupService::exportBackup(path, m_store->store()).errors, 0);
    // A fresh, empty store, so any note found after the failed restore would have come from the
    // archive.
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());

    ImportResult result;
    {
        FakePrograms programs;
        if (script.isEmpty())
            programs.hideTheRealOnes();
        else
            QVERIFY(programs.add(QStringLiteral("unzip"), script));
        result = BackupService::importBackup(path, m_store->store(), ImportMode::Overwrite);
    }
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    // A refused restore stores nothing, not even the notes it could have read.
    QVERIFY(m_store->allNotes().isEmpty());
}

// unzip reads the name of its archive as a pattern: "b[1].zip" is not "b1.zip".
void TestBackupServiceFaults::restoreOpensTheArchiveByItsVeryName()
{
    // Two archives are made: "b1.zip" holds only "Other" and "b[1].zip" holds only "Chosen". If
    // "[1]" were read as a pattern it would match the name "b1.zip", and the restore would bring
    // back "Other".
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Other"), QString(), 1)));
    QCOMPARE(
        BackupService::exportBackup(m_archives.filePath(QStringLiteral("b1.zip")), m_store->store())
            .error,
        QString());
    // A fresh store, so the second archive holds "Chosen" alone.
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    const Note chosen = makeNote(QStringLiteral("Chosen"), QString(), 2);
    QVERIFY(m_store->state()->notes()->insert(chosen));
    const QString path = m_archives.filePath(QStringLiteral("b[1].zip"));
    QCOMPARE(BackupService::exportBackup(path, m_store->store()).error, QString());

    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, 1);
    QCOMPARE(m_store->allNotes().size(), 1);
    // Comparing the id tells which of the two archives was actually opened.
    QCOMPARE(m_store->allNotes().first().id, chosen.id);
}

// The "full" column names what lies on the full disk; the rest are the counts and the start of the
// error the restore must report.
void TestBackupServiceFaults::restoreOntoAFullDiskSaysWhy_data()
{
    QTest::addColumn<QString>("full"); // "data folder", "data folder but staging", "attachments"
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("error");

    // The backup: a notebook, three notes, two attachment files of the first note.
    QTest::newRow("data folder, the backup unpacked elsewhere")
        << "data folder but staging" << 0 << 2 << 4
        << "3 notes and 1 notebook could not be stored: the disk is full";
    // Records fit and count as imported, 3 notes and 1 notebook making 4; only the two attachment
    // files fail.
    QTest::newRow("attachments folder")
        << "attachments" << 4 << 0 << 2 << "2 attachments could not be stored: the disk is full";
    // Unpacking itself runs out of space, so the whole restore fails with one error and nothing is
    // counted.
    QTest::newRow("data folder, where the backup is unpacked")
        << "data folder" << 0 << 0 << 1 << "Failed to extract backup: ";
}

// A restore onto a full disk stores what fits, counts each write that failed once, and
// says why; nothing is left that no record names.
void TestBackupServiceFaults::restoreOntoAFullDiskSaysWhy()
{
    QFETCH(QString, full);
    QFETCH(int, imported);
    QFETCH(int, skipped);
    QFETCH(int, errors);
    QFETCH(QString, error);

    fillStore();
    const QString archive = m_archives.filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).error, QString());
    m_store.reset(); // its data folder first, then the next one's

    // The disk is 256 KiB for the attachments row and 8 MiB for the others.
    NotesTest::FullDisk disk(full == QLatin1String("attachments") ? 256 * 1024 : 8 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    // Declared outside the branches so the folder the staging link points to outlives the restore.
    const QTemporaryDir elsewhere;
    if (full == QLatin1String("attachments")) {
        m_store = std::make_unique<ServiceStore>();
        // The real attachments folder has to go before a link of that name can be made.
        QVERIFY(QDir(Platform::attachmentsDir()).removeRecursively());
        QVERIFY(QFile::link(disk.path(), Platform::dataDir() + QStringLiteral("/attachments")));
    } else {
        // The store is opened with the disk's path, so its data folder lies on the full disk.
        m_store = std::make_unique<ServiceStore>(disk.path());
        if (full == QLatin1String("data folder but staging"))
            QVERIFY(
                QFile::link(elsewhere.path(), Platform::dataDir() + QStringLiteral("/staging")));
    }
    QVERIFY(m_store->isOpen());
    // The disk is filled only after the store is open, so opening it had room and only the
    // restore's writes meet a full disk.
    QVERIFY(disk.fill());

    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    // Only a failed unpack is expected to carry the system's own message about the disk.
    if (full == QLatin1String("data folder"))
        QVERIFY2(result.error.contains(QLatin1String("No space left on device")),
                 qPrintable(result.error));
    QCOMPARE(result.imported, imported);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(result.errors, errors);
    disk.release();
    // Notes survive only in the attachments row, where all three were stored.
    QCOMPARE(int(m_store->allNotes().size()), imported > 0 ? 3 : 0);
    // No attachment record is kept without its file, and no file without its record.
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
    QCOMPARE(QDir(Platform::attachmentsDir()).entryList(QDir::Files), QStringList());
    m_store.reset(); // before the disk goes
}

// Hands the restore one good note beside records whose ids could not be used as file names, plus
// one that is not JSON at all.
void TestBackupServiceFaults::recordsWithUnsafeIdsAreRefused()
{
    const QString goodId = UuidGenerator::create();
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    // Builds a complete note file in which only the id varies, so the id alone decides whether a
    // record is refused.
    const auto noteFile = [](const QString &id) {
        return QJsonDocument(QJsonObject{{"id", id},
                                         {"body", R"([{"insert":"x\n"}])"},
                                         {"createdAt", "2025-01-01T00:00:00.000Z"},
                                         {"updatedAt", "2025-01-01T00:00:00.000Z"},
                                         {"modifiedAt", "2025-01-01T00:00:00.000Z"}})
            .toJson();
    };
    archive.addFile(QStringLiteral("notes/good.json"), noteFile(goodId));
    // A climbing id, an id with a slash, an empty id and a file that is not JSON: together with
    // the good note these are the four note errors counted below.
    archive.addFile(QStringLiteral("notes/climbing.json"), noteFile(QStringLiteral("../../x")));
    archive.addFile(QStringLiteral("notes/slash.json"), noteFile(QStringLiteral("a/b")));
    archive.addFile(QStringLiteral("notes/empty.json"), noteFile(QString()));
    archive.addFile(QStringLiteral("notes/not-json.json"), "this is no JSON");
    // An id starting with a dot is refused as well, the one notebook error.
    archive.addFile(QStringLiteral("notebooks/dot.json"),
                    QJsonDocument(QJsonObject{{"id", ".hidden"}, {"name", "x"}}).toJson());
    archive.addFile(QStringLiteral("attachments/has space"), "bytes");
    archive.addFile(QStringLiteral("attachments/.profile"), "bytes");
    const QString path = m_store->filePath(QStringLiteral("unsafe.zip"));
    QVERIFY(archive.write(path));

    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.errors, 5);  // four notes, one notebook
    QCOMPARE(result.skipped, 1); // the attachment file that no record names
    QCOMPARE(m_store->allNotes().size(), 1);
    QCOMPARE(m_store->allNotes().first().id, goodId);
    QVERIFY(m_store->allNotebooks().isEmpty());
    // QDir::Hidden is needed so a ".profile" written into the attachments folder would be seen
    // too.
    QVERIFY(QDir(Platform::attachmentsDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The store accepts the odd id, so the export itself must leave the record out instead of writing
// a file outside the notes folder.
void TestBackupServiceFaults::storedRecordWithUnsafeIdIsLeftOut()
{
    // Ids come from the sync service too; one that cannot be a file name is left out.
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Fine"), QString(), 1)));
    Note odd = makeNote(QStringLiteral("Odd"), QString(), 2);
    odd.id = QStringLiteral("../../outside");
    QVERIFY(m_store->state()->notes()->insert(odd));

    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    // "imported" counts the records written into the backup: one of the two notes.
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.error, QStringLiteral("1 records were left out of the backup: their ids "
                                          "cannot be used as file names"));
    // The archive is unpacked again to check its contents; an empty folder name means unpacking
    // failed.
    const QString folder = unpack(path);
    QVERIFY(!folder.isEmpty());
    // Exactly one note file, the one with the ordinary id.
    QCOMPARE(QDir(folder + QStringLiteral("/notes")).entryList(QDir::Files).size(), 1);
}

void TestBackupServiceFaults::brokenOrHostileBackupIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // The manifest text, reused by every row that needs a valid manifest.
    const QByteArray manifest = R"({"version":1,"noteCount":1})";
    const QByteArray note =
        QJsonDocument(QJsonObject{{"id", UuidGenerator::create()}, {"body", "[]"}}).toJson();

    ZipWriter noManifest;
    noManifest.addFile(QStringLiteral("notebooks/a.json"),
                       QJsonDocument(QJsonObject{{"id", UuidGenerator::create()}}).toJson());
    noManifest.addFile(QStringLiteral("notes/a.json"), note);
    QTest::newRow("no manifest")
        << noManifest.bytes()
        << "This file is not a backup made by Zentrio Notes: it holds no manifest.json.";

    // Plain bytes with no ZIP structure at all.
    QTest::newRow("not a ZIP archive")
        << QByteArray("not an archive") << "Failed to extract backup: this is not a ZIP archive";

    ZipWriter damaged;
    damaged.addFile(QStringLiteral("manifest.json"), manifest);
    QByteArray bytes = damaged.bytes();
    // The first "noteCount" in the archive bytes, found inside the stored manifest, has its 'n'
    // turned into 'N', so the content no longer matches its listed checksum while the archive
    // still parses.
    bytes[bytes.indexOf("noteCount")] = 'N';
    QTest::newRow("damaged member")
        << bytes
        << "Failed to extract backup: bad CRC or size of manifest.json: it does not unpack to "
           "what the archive lists";

    ZipWriter link;
    link.addFile(QStringLiteral("manifest.json"), manifest);
    // A link member pointing outside the archive must be refused by name, not followed.
    link.addSymlink(QStringLiteral("notes/a.json"), QStringLiteral("/etc/passwd"));
    QTest::newRow("note file is a link")
        << link.bytes()
        << "Failed to extract backup: the archive holds a link, which is not "
           "unpacked: notes/a.json";

    ZipWriter folderLink;
    folderLink.addFile(QStringLiteral("manifest.json"), manifest);
    // A link standing in for a whole folder, so files unpacked into it would land in the home
    // folder.
    folderLink.addSymlink(QStringLiteral("attachments"), QDir::homePath());
    QTest::newRow("attachments folder is a link")
        << folderLink.bytes()
        << "Failed to extract backup: the archive holds a link, which is "
           "not unpacked: attachments";

    ZipWriter climbing;
    climbing.addFile(QStringLiteral("manifest.json"), manifest);
    // A member name with ".." parts that would unpack outside the folder it is extracted to.
    climbing.addFile(QStringLiteral("attachments/../../../escaped"), "x");
    QTest::newRow("member climbing out")
        << climbing.bytes()
        << "Failed to extract backup: the archive holds a file outside its "
           "folder: attachments/../../../escaped";

    ZipWriter huge;
    huge.addFile(QStringLiteral("manifest.json"), manifest);
    // Mode 0100644 marks an ordinary file, and the listed size of 5 GiB is beyond the 4 GiB limit,
    // though the data itself is small; the size is refused before anything is unpacked.
    huge.addMember({"notes/a.json", note, 0100644, qint64(5) * 1024 * 1024 * 1024});
    QTest::newRow("listed size beyond 4 GiB")
        << huge.bytes()
        << QStringLiteral("Failed to extract backup: The archive is too large to unpack: it "
                          "lists more than %L1 files or more than 4 GiB")
               .arg(200000);
}

// Each row's bytes are saved as the backup and restored with Overwrite; every row must be refused
// whole, with one error and the exact message, before anything is stored.
void TestBackupServiceFaults::brokenOrHostileBackupIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(path, bytes));
    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::Overwrite);
    QCOMPARE(result.error, error);
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    QVERIFY(m_store->allNotes().isEmpty());
    QVERIFY(m_store->allNotebooks().isEmpty());
}

// QTEST_MAIN supplies main and runs each private slot, every _data row in turn; the class is
// declared in this file, so the moc output is included at the end.
QTEST_MAIN(TestBackupServiceFaults)
#include "tst_backupservice_faults.moc"
