// SPDX-License-Identifier: MIT
#include "services/backupservice.h"

#include "services/zipunpacker.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/dateutil.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/services/servicestore.h"
#include "tests/support/fulldisk.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

using NotesTest::ServiceStore;
using NotesTest::ZipWriter;

namespace {

const QDateTime Base = QDateTime(QDate(2025, 5, 1), QTime(9, 30, 15, 250), Qt::UTC);

Notebook makeNotebook(const QString &name, int minutes)
{
    Notebook notebook;
    notebook.id = UuidGenerator::create();
    notebook.name = name;
    notebook.createdAt = Base.addSecs(60 * minutes);
    notebook.updatedAt = notebook.createdAt.addSecs(30);
    notebook.version = 3;
    return notebook;
}

Note makeNote(const QString &text, const QString &notebookId, int minutes)
{
    Note note;
    note.id = UuidGenerator::create();
    note.notebookId = notebookId;
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
    note.createdAt = Base.addSecs(60 * minutes);
    note.updatedAt = note.createdAt.addMSecs(1500);
    note.modifiedAt = note.updatedAt.addMSecs(1);
    note.version = 4;
    note.syncStatus = SyncStatus::Synced;
    return note;
}

Attachment makeAttachment(const QString &noteId, const QString &filename)
{
    Attachment attachment;
    attachment.id = UuidGenerator::create();
    attachment.noteId = noteId;
    attachment.filename = filename;
    attachment.mimeType = QStringLiteral("image/png");
    attachment.sizeBytes = 70000;
    attachment.createdAt = Base;
    return attachment;
}

/// Every byte value, so that nothing along the way may treat the file as text.
QByteArray binaryBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

using NotesTest::writeFile;

/// Puts a folder of fake programs first on PATH while it lives.
class FakePrograms
{
public:
    FakePrograms() : m_previous(qgetenv("PATH"))
    {
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_previous);
    }
    ~FakePrograms() { qputenv("PATH", m_previous); }

    bool add(const QString &name, const QByteArray &script)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, "#!/bin/sh\n" + script + '\n') &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    /// PATH holds nothing but the fake programs.
    void hideTheRealOnes() { qputenv("PATH", m_dir.path().toUtf8()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace

/**
 * Backup and restore: what the archive holds, a store brought back byte for
 * byte, the three modes for records already stored, the faults of the outside
 * programs, and backups that are broken or hostile.
 */
class TestBackupService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyStoreGivesManifestAndFolders();
    void restoreIntoEmptyStoreGivesEverythingBack();
    void restoreIntoTheSameStoreSkipsEverything();
    void restoreModes_data();
    void restoreModes();
    void attachmentFilesAreNeverReplaced();
    void attachmentRecordIsRestoredOnlyWithItsFile();
    void recordTwiceInTheBackupFollowsTheMode_data();
    void recordTwiceInTheBackupFollowsTheMode();
    void recordWithoutSomeTimesIsRestored_data();
    void recordWithoutSomeTimesIsRestored();
    void backupReplacesTheChosenFileWhole();
    void failingZipLeavesTheChosenFile_data();
    void failingZipLeavesTheChosenFile();
    void fullDiskKeepsTheOldBackup();
    void fullTemporaryFolderFailsTheBackup();
    void failingUnzipRefusesTheRestore_data();
    void failingUnzipRefusesTheRestore();
    void recordsWithUnsafeIdsAreRefused();
    void storedRecordWithUnsafeIdIsLeftOut();
    void brokenOrHostileBackupIsRefused_data();
    void brokenOrHostileBackupIsRefused();

private:
    /// Fills the store: two notebooks (one deleted), three notes (one in the trash), two
    /// attachments of the first note.
    void fillStore();
    /// Unpacks an archive into a new folder; its path, or empty.
    QString unpack(const QString &archive);

    std::unique_ptr<ServiceStore> m_store;
    std::unique_ptr<QTemporaryDir> m_unpacked;
    QTemporaryDir m_archives; ///< outlives the stores a test replaces
};

void TestBackupService::init()
{
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
}

void TestBackupService::cleanup()
{
    m_unpacked.reset();
    m_store.reset();
}

void TestBackupService::fillStore()
{
    AppState *state = m_store->state();
    Notebook work = makeNotebook(QStringLiteral("Work"), 1);
    work.isShared = true;
    work.ownerId = QStringLiteral("owner-7");
    QVERIFY(state->notebooks()->insert(work));
    QVERIFY(state->notebooks()->insert(makeNotebook(QStringLiteral("Old"), 2)));
    const QString oldId = state->notebooks()->getAll().at(0).name == QLatin1String("Old")
                              ? state->notebooks()->getAll().at(0).id
                              : state->notebooks()->getAll().at(1).id;
    QVERIFY(state->notebooks()->softDelete(oldId));

    const Note first = makeNote(QStringLiteral("Quarterly plan"), work.id, 3);
    QVERIFY(state->notes()->insert(first));
    QVERIFY(state->notes()->insert(makeNote(QStringLiteral("Loose thought"), QString(), 4)));
    Note trashed = makeNote(QStringLiteral("Thrown away"), work.id, 5);
    trashed.deletedAt = Base.addDays(2);
    QVERIFY(state->notes()->insert(trashed));

    const Attachment image = makeAttachment(first.id, QStringLiteral("chart.png"));
    const Attachment scan = makeAttachment(first.id, QStringLiteral("scan.pdf"));
    for (const Attachment &attachment : {image, scan}) {
        QVERIFY(state->attachments()->insert(attachment));
        QVERIFY(state->attachments()->saveFile(attachment.id, binaryBytes(70000)));
    }
}

QString TestBackupService::unpack(const QString &archive)
{
    m_unpacked = std::make_unique<QTemporaryDir>();
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(archive, m_unpacked->path(), 30000);
    return outcome.succeeded ? m_unpacked->path() : QString();
}

void TestBackupService::emptyStoreGivesManifestAndFolders()
{
    const QString archive = m_store->filePath(QStringLiteral("empty.zip"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ImportResult result = BackupService::exportBackup(archive, m_store->store());
    QCOMPARE(result.error, QString());
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 0);

    const QString folder = unpack(archive);
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({"attachments", "notebooks", "notes"}));
    for (const char *name : {"attachments", "notebooks", "notes"})
        QVERIFY(QDir(folder + QLatin1Char('/') + QLatin1String(name)).isEmpty());

    const QJsonObject manifest =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/manifest.json")))
            .object();
    QCOMPARE(manifest.value("version").toInt(), 1);
    QCOMPARE(manifest.value("noteCount").toInt(-1), 0);
    QCOMPARE(manifest.value("notebookCount").toInt(-1), 0);
    const QDateTime exportedAt = DateUtil::fromIso(manifest.value("exportedAt").toString());
    QVERIFY(exportedAt >= before && exportedAt <= QDateTime::currentDateTimeUtc());
    QVERIFY(manifest.value("exportedAt").toString().endsWith(QLatin1Char('Z')));
}

void TestBackupService::restoreIntoEmptyStoreGivesEverythingBack()
{
    fillStore();
    const QString archive = m_archives.filePath(QStringLiteral("backup.zip"));
    const ImportResult backup = BackupService::exportBackup(archive, m_store->store());
    QCOMPARE(backup.error, QString());
    QCOMPARE(backup.imported, 3); // the trash included

    // The archive's files as the format lays them out.
    const QString folder = unpack(archive);
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QDir(folder + QStringLiteral("/notebooks")).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(folder + QStringLiteral("/notes")).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(folder + QStringLiteral("/attachments")).entryList(QDir::Files).size(), 2);
    const QJsonObject manifest =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/manifest.json")))
            .object();
    QCOMPARE(manifest.value("noteCount").toInt(), 3);
    QCOMPARE(manifest.value("notebookCount").toInt(), 1);
    const QList<Note> notes = m_store->allNotes();
    const QJsonObject trashedJson =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/notes/") +
                                                    notes.at(2).id + QStringLiteral(".json")))
            .object();
    QCOMPARE(trashedJson.value("deletedAt").toString(), QStringLiteral("2025-05-03T09:30:15.250Z"));
    QVERIFY(!QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/notes/") +
                                                         notes.at(0).id + QStringLiteral(".json")))
                 .object()
                 .contains("deletedAt"));

    const QList<Notebook> notebooks = m_store->state()->notebooks()->getAll();
    const QList<Attachment> attachments = m_store->state()->attachments()->getAll();
    QHash<QString, QByteArray> files;
    for (const Attachment &attachment : attachments)
        files.insert(attachment.id, m_store->state()->attachments()->loadFile(attachment.id));

    // Into a store of its own.
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    QSignalSpy notebooksChanged(m_store->state(), &AppState::notebooksChanged);
    const ImportResult restore =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(restore.error, QString());
    QCOMPARE(restore.errors, 0);
    QCOMPARE(restore.skipped, 0);
    QCOMPARE(restore.imported, 4);
    QCOMPARE(restore.attachments, 0);
    QCOMPARE(notesChanged.count(), 1);
    QCOMPARE(notebooksChanged.count(), 1);

    const QList<Notebook> restoredNotebooks = m_store->allNotebooks();
    QCOMPARE(restoredNotebooks.size(), 1);
    const Notebook &work = restoredNotebooks.first();
    QCOMPARE(work.id, notebooks.first().id);
    QCOMPARE(work.name, QStringLiteral("Work"));
    QVERIFY(work.isShared);
    QCOMPARE(work.ownerId, QStringLiteral("owner-7"));
    QCOMPARE(work.createdAt, notebooks.first().createdAt);
    QCOMPARE(work.updatedAt, notebooks.first().updatedAt);
    QCOMPARE(work.version, 3);
    QCOMPARE(work.syncStatus, SyncStatus::Pending);

    const QList<Note> restoredNotes = m_store->allNotes();
    QCOMPARE(restoredNotes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Note &original = notes.at(i);
        const Note &restored = restoredNotes.at(i);
        QCOMPARE(restored.id, original.id);
        QCOMPARE(restored.notebookId, original.notebookId);
        QCOMPARE(restored.body, original.body);
        QCOMPARE(restored.createdAt, original.createdAt);
        QCOMPARE(restored.updatedAt, original.updatedAt);
        QCOMPARE(restored.modifiedAt, original.modifiedAt);
        QCOMPARE(restored.deletedAt, original.deletedAt);
        QCOMPARE(restored.version, 4);
        QCOMPARE(restored.syncStatus, SyncStatus::Pending); // not carried: to be synced again
    }
    QVERIFY(restoredNotes.at(2).isDeleted());
    QCOMPARE(m_store->state()->notes()->getDeleted().size(), 1);
    QCOMPARE(m_store->state()->notes()->search(QStringLiteral("Quarterly")).size(), 1);

    // The attachments: records and bytes, so that the note shows them again.
    const QList<Attachment> restoredAttachments = m_store->state()->attachments()->getAll();
    QCOMPARE(restoredAttachments.size(), 2);
    for (const Attachment &attachment : restoredAttachments) {
        QVERIFY(files.contains(attachment.id));
        QCOMPARE(attachment.noteId, notes.at(0).id);
        QCOMPARE(attachment.sizeBytes, 70000);
        QCOMPARE(attachment.mimeType, QStringLiteral("image/png"));
        QCOMPARE(attachment.createdAt, Base);
        QCOMPARE(m_store->state()->attachments()->loadFile(attachment.id),
                 files.value(attachment.id));
    }
    QStringList names{restoredAttachments.at(0).filename, restoredAttachments.at(1).filename};
    names.sort();
    QCOMPARE(names, QStringList({"chart.png", "scan.pdf"}));
}

void TestBackupService::restoreIntoTheSameStoreSkipsEverything()
{
    fillStore();
    const QString archive = m_store->filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).errors, 0);
    const QList<Note> before = m_store->allNotes();

    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.skipped, 4);
    QCOMPARE(result.errors, 0);
    QCOMPARE(notesChanged.count(), 0);

    const QList<Note> after = m_store->allNotes();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).syncStatus, SyncStatus::Synced); // untouched
        QCOMPARE(after.at(i).body, before.at(i).body);
    }
}

void TestBackupService::restoreModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("localOffsetMs"); // the local note's update time against the backup's
    QTest::addColumn<bool>("replaced");

    QTest::newRow("skip existing, older local") << int(ImportMode::SkipExisting) << -1000 << false;
    QTest::newRow("overwrite, newer local") << int(ImportMode::Overwrite) << 5000 << true;
    QTest::newRow("update if newer, equal") << int(ImportMode::UpdateIfNewer) << 0 << false;
    QTest::newRow("update if newer, a millisecond older")
        << int(ImportMode::UpdateIfNewer) << -1 << true;
    QTest::newRow("update if newer, newer local") << int(ImportMode::UpdateIfNewer) << 1 << false;
    QTest::newRow("unknown mode overwrites") << 7 << 5000 << true;
}

void TestBackupService::restoreModes()
{
    QFETCH(int, mode);
    QFETCH(int, localOffsetMs);
    QFETCH(bool, replaced);

    NoteRepository *notes = m_store->state()->notes();
    Note note = makeNote(QStringLiteral("Backed up"), QString(), 1);
    QVERIFY(notes->insert(note));
    const QString archive = m_store->filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).errors, 0);

    note.body = QStringLiteral(R"([{"insert":"Changed here\n"}])");
    note.updatedAt = note.updatedAt.addMSecs(localOffsetMs);
    note.permission = QStringLiteral("edit");
    QVERIFY(notes->update(note));

    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode(mode));
    QCOMPARE(result.imported, replaced ? 1 : 0);
    QCOMPARE(result.skipped, replaced ? 0 : 1);
    QCOMPARE(result.errors, 0);
    const Note stored = *notes->getById(note.id);
    QCOMPARE(stored.title(),
             replaced ? QStringLiteral("Backed up") : QStringLiteral("Changed here"));
    if (replaced) {
        QCOMPARE(stored.syncStatus, SyncStatus::Pending);
        QVERIFY(stored.permission.isEmpty()); // not carried by the backup
    }
}

void TestBackupService::attachmentFilesAreNeverReplaced()
{
    fillStore();
    const QString archive = m_store->filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).errors, 0);

    AttachmentRepository *attachments = m_store->state()->attachments();
    const Attachment first = attachments->getAll().first();
    QVERIFY(attachments->saveFile(first.id, "edited since"));
    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::Overwrite);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 4);
    QCOMPARE(attachments->loadFile(first.id), QByteArray("edited since"));
    QCOMPARE(attachments->getAll().size(), 2);
}

// A file that cannot be restored (here: the attachments folder is in the way) leaves its
// record out too: no attachment is stored without its file.
void TestBackupService::attachmentRecordIsRestoredOnlyWithItsFile()
{
    fillStore();
    const QString archive = m_archives.filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).errors, 0);

    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    const QString folder = Platform::attachmentsDir();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(writeFile(folder, "a file where the folder should be"));

    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.imported, 4); // the notebook and three notes
    QCOMPARE(result.errors, 2);   // the two files
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

void TestBackupService::recordTwiceInTheBackupFollowsTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("secondLaterMs"); // the second record's update time after the first's
    QTest::addColumn<bool>("secondWins");

    QTest::newRow("skip existing") << int(ImportMode::SkipExisting) << 1000 << false;
    QTest::newRow("overwrite") << int(ImportMode::Overwrite) << -1000 << true;
    QTest::newRow("update if newer, second newer") << int(ImportMode::UpdateIfNewer) << 1 << true;
    QTest::newRow("update if newer, second older") << int(ImportMode::UpdateIfNewer) << -1 << false;
}

// A notebook and a note that the backup holds twice (in two files): the second meets the
// first as a stored record, skipped or replacing it by the mode, never an error.
void TestBackupService::recordTwiceInTheBackupFollowsTheMode()
{
    QFETCH(int, mode);
    QFETCH(int, secondLaterMs);
    QFETCH(bool, secondWins);

    const QString notebookId = UuidGenerator::create();
    const QString noteId = UuidGenerator::create();
    const auto times = [](int laterMs) {
        return DateUtil::toIso(Base.addMSecs(laterMs));
    };
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    for (const auto &[file, name, laterMs] :
         {std::tuple{"a", "First", 0}, std::tuple{"b", "Second", secondLaterMs}}) {
        archive.addFile(QStringLiteral("notebooks/%1.json").arg(file),
                        QJsonDocument(QJsonObject{{"id", notebookId},
                                                  {"name", name},
                                                  {"createdAt", DateUtil::toIso(Base)},
                                                  {"updatedAt", times(laterMs)}})
                            .toJson());
        archive.addFile(
            QStringLiteral("notes/%1.json").arg(file),
            QJsonDocument(QJsonObject{{"id", noteId},
                                      {"notebookId", notebookId},
                                      {"body", QStringLiteral(R"([{"insert":"%1\n"}])").arg(name)},
                                      {"createdAt", DateUtil::toIso(Base)},
                                      {"updatedAt", times(laterMs)},
                                      {"modifiedAt", times(laterMs)}})
                .toJson());
    }
    const QString path = m_store->filePath(QStringLiteral("twice.zip"));
    QVERIFY(archive.write(path));

    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode(mode));
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, secondWins ? 4 : 2);
    QCOMPARE(result.skipped, secondWins ? 0 : 2);
    const QString winner = secondWins ? QStringLiteral("Second") : QStringLiteral("First");
    QCOMPARE(m_store->state()->notebooks()->getById(notebookId)->name, winner);
    QCOMPARE(m_store->state()->notes()->getById(noteId)->title(), winner);
}

void TestBackupService::recordWithoutSomeTimesIsRestored_data()
{
    QTest::addColumn<QStringList>("keys"); // the time keys the note file holds
    QTest::addColumn<QString>("updated");  // which of them the restored times take
    QTest::addColumn<QString>("modified");

    QTest::newRow("no modifiedAt") << QStringList{"createdAt", "updatedAt"} << "updatedAt"
                                   << "updatedAt";
    QTest::newRow("no updatedAt") << QStringList{"createdAt", "modifiedAt"} << "modifiedAt"
                                  << "modifiedAt";
    QTest::newRow("neither") << QStringList{"createdAt"} << "createdAt"
                             << "createdAt";
    QTest::newRow("only modifiedAt") << QStringList{"modifiedAt"} << "modifiedAt"
                                     << "modifiedAt";
    QTest::newRow("no times at all") << QStringList{} << "now"
                                     << "now";
}

// A note file that lacks a time is restored with the times it has, not refused.
void TestBackupService::recordWithoutSomeTimesIsRestored()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, updated);
    QFETCH(QString, modified);

    const QHash<QString, QDateTime> times{
        {"createdAt", Base}, {"updatedAt", Base.addSecs(60)}, {"modifiedAt", Base.addSecs(120)}};
    const QString id = UuidGenerator::create();
    QJsonObject note{{"id", id}, {"body", R"([{"insert":"Old note\n"}])"}};
    for (const QString &key : keys)
        note.insert(key, DateUtil::toIso(times.value(key)));
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    archive.addFile(QStringLiteral("notes/%1.json").arg(id), QJsonDocument(note).toJson());
    const QString path = m_store->filePath(QStringLiteral("old.zip"));
    QVERIFY(archive.write(path));

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 1);
    const Note stored = *m_store->state()->notes()->getById(id);
    QCOMPARE(stored.title(), QStringLiteral("Old note"));
    if (updated == QLatin1String("now")) {
        QVERIFY(stored.updatedAt >= before);
        QCOMPARE(stored.createdAt, stored.updatedAt);
    } else {
        QCOMPARE(stored.updatedAt, times.value(updated));
        QCOMPARE(stored.createdAt, times.value(keys.contains("createdAt") ? "createdAt" : updated));
    }
    QCOMPARE(stored.modifiedAt,
             modified == QLatin1String("now") ? stored.updatedAt : times.value(modified));
}

void TestBackupService::backupReplacesTheChosenFileWhole()
{
    // An older archive at the chosen path, holding a note since purged: it must not come
    // back, and a name without ".zip" stays as chosen.
    const QString path = m_archives.filePath(QStringLiteral("my backup"));
    ZipWriter old;
    old.addFile(QStringLiteral("manifest.json"), "{}");
    const QString purgedId = UuidGenerator::create();
    old.addFile(QStringLiteral("notes/%1.json").arg(purgedId),
                QJsonDocument(QJsonObject{{"id", purgedId}, {"body", "[]"}}).toJson());
    QVERIFY(old.write(path));

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Kept"), QString(), 1)));
    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    QCOMPARE(result.error, QString());
    QVERIFY(!QFile::exists(path + QStringLiteral(".zip")));

    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    QCOMPARE(BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting).imported,
             1);
    QVERIFY(!m_store->state()->notes()->getById(purgedId));
    QCOMPARE(m_store->allNotes().size(), 1);
}

void TestBackupService::failingZipLeavesTheChosenFile_data()
{
    QTest::addColumn<QByteArray>("script"); // the fake zip; empty: no zip at all
    QTest::addColumn<QString>("error");

    QTest::newRow("zip missing") << QByteArray()
                                 << "Failed to create ZIP: zip could not be started";
    QTest::newRow("zip exits 0 without writing")
        << QByteArray("exit 0") << "Failed to create ZIP: zip wrote no archive";
    QTest::newRow("zip exits with an error")
        << QByteArray("echo 'zip I/O error: No space left on device' >&2; exit 14")
        << "Failed to create ZIP: zip I/O error: No space left on device";
    QTest::newRow("zip crashes") << QByteArray("kill -SEGV $$")
                                 << "Failed to create ZIP: zip stopped unexpectedly";
}

void TestBackupService::failingZipLeavesTheChosenFile()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(path, "the previous backup"));

    ImportResult result;
    {
        FakePrograms programs;
        if (script.isEmpty())
            programs.hideTheRealOnes();
        else
            QVERIFY(programs.add(QStringLiteral("zip"), script));
        result = BackupService::exportBackup(path, m_store->store());
    }
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    QCOMPARE(NotesTest::readFile(path), QByteArray("the previous backup"));
}

// A backup onto a full disk is no backup: it fails, says so, and the backup that was
// there stays whole.
void TestBackupService::fullDiskKeepsTheOldBackup()
{
    NotesTest::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    // A small archive, written in one piece that only the final flush puts on the disk.
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString path = disk.filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeFile(path, "the previous backup"));
    QVERIFY(disk.fill());

    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    QVERIFY2(result.error.startsWith(QLatin1String("Failed to save backup: ")),
             qPrintable(result.error));
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.imported, 0);
    QCOMPARE(NotesTest::readFile(path), QByteArray("the previous backup"));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("backup.zip")});
}

// The backup is put together in a temporary folder: when that disk fills up on the way
// (here at the attachment's file), no cut archive is saved.
void TestBackupService::fullTemporaryFolderFailsTheBackup()
{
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
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", disk.path().toUtf8());
    const ImportResult result = BackupService::exportBackup(path, state->store());
    if (hadTemp)
        qputenv("TMPDIR", previousTemp);
    else
        qunsetenv("TMPDIR");
    QCOMPARE(result.errors, 1);
    QVERIFY2(!result.error.isEmpty(), "the failure is said");
    QVERIFY(!QFile::exists(path));
}

void TestBackupService::failingUnzipRefusesTheRestore_data()
{
    QTest::addColumn<QByteArray>("script"); // the fake unzip; empty: no unzip at all
    QTest::addColumn<QString>("error");

    QTest::newRow("unzip missing")
        << QByteArray() << "Failed to extract backup: unzip could not be started";
    QTest::newRow("unzip exits 0 without unpacking")
        << QByteArray("exit 0") << "Failed to extract backup: the archive is cut short";
    QTest::newRow("unzip exits with an error")
        << QByteArray("echo 'error: disk full' >&2; exit 50") << "Failed to extract backup";
    QTest::newRow("unzip crashes")
        << QByteArray("kill -SEGV $$") << "Failed to extract backup: unzip stopped unexpectedly";
}

void TestBackupService::failingUnzipRefusesTheRestore()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);

    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Note"), QString(), 1)));
    const QString path = m_archives.filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(path, m_store->store()).errors, 0);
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
    QVERIFY(m_store->allNotes().isEmpty());
}

void TestBackupService::recordsWithUnsafeIdsAreRefused()
{
    const QString goodId = UuidGenerator::create();
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    const auto noteFile = [](const QString &id) {
        return QJsonDocument(QJsonObject{{"id", id},
                                         {"body", R"([{"insert":"x\n"}])"},
                                         {"createdAt", "2025-01-01T00:00:00.000Z"},
                                         {"updatedAt", "2025-01-01T00:00:00.000Z"},
                                         {"modifiedAt", "2025-01-01T00:00:00.000Z"}})
            .toJson();
    };
    archive.addFile(QStringLiteral("notes/good.json"), noteFile(goodId));
    archive.addFile(QStringLiteral("notes/climbing.json"), noteFile(QStringLiteral("../../x")));
    archive.addFile(QStringLiteral("notes/slash.json"), noteFile(QStringLiteral("a/b")));
    archive.addFile(QStringLiteral("notes/empty.json"), noteFile(QString()));
    archive.addFile(QStringLiteral("notes/not-json.json"), "this is no JSON");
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
    QCOMPARE(result.errors, 6); // four notes, one notebook, one attachment file
    QCOMPARE(m_store->allNotes().size(), 1);
    QCOMPARE(m_store->allNotes().first().id, goodId);
    QVERIFY(m_store->allNotebooks().isEmpty());
    QVERIFY(QDir(Platform::attachmentsDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestBackupService::storedRecordWithUnsafeIdIsLeftOut()
{
    // Ids come from the sync service too; one that cannot be a file name is left out.
    QVERIFY(m_store->state()->notes()->insert(makeNote(QStringLiteral("Fine"), QString(), 1)));
    Note odd = makeNote(QStringLiteral("Odd"), QString(), 2);
    odd.id = QStringLiteral("../../outside");
    QVERIFY(m_store->state()->notes()->insert(odd));

    const QString path = m_store->filePath(QStringLiteral("backup.zip"));
    const ImportResult result = BackupService::exportBackup(path, m_store->store());
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.errors, 1);
    QCOMPARE(result.error, QStringLiteral("1 records were left out of the backup: their ids "
                                          "cannot be used as file names"));
    const QString folder = unpack(path);
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QDir(folder + QStringLiteral("/notes")).entryList(QDir::Files).size(), 1);
}

void TestBackupService::brokenOrHostileBackupIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray manifest = R"({"version":1,"noteCount":1})";
    const QByteArray note =
        QJsonDocument(QJsonObject{{"id", UuidGenerator::create()}, {"body", "[]"}}).toJson();

    ZipWriter noManifest;
    noManifest.addFile(QStringLiteral("notebooks/a.json"),
                       QJsonDocument(QJsonObject{{"id", UuidGenerator::create()}}).toJson());
    noManifest.addFile(QStringLiteral("notes/a.json"), note);
    QTest::newRow("no manifest") << noManifest.bytes() << "No manifest.json found";

    QTest::newRow("not a ZIP archive")
        << QByteArray("not an archive") << "Failed to extract backup: this is not a ZIP archive";

    ZipWriter damaged;
    damaged.addFile(QStringLiteral("manifest.json"), manifest);
    QByteArray bytes = damaged.bytes();
    bytes[bytes.indexOf("noteCount")] = 'N';
    QTest::newRow("damaged member")
        << bytes
        << "Failed to extract backup: bad CRC or size of manifest.json: it does not unpack to "
           "what the archive lists";

    ZipWriter link;
    link.addFile(QStringLiteral("manifest.json"), manifest);
    link.addSymlink(QStringLiteral("notes/a.json"), QStringLiteral("/etc/passwd"));
    QTest::newRow("note file is a link")
        << link.bytes()
        << "Failed to extract backup: the archive holds a link, which is not "
           "unpacked: notes/a.json";

    ZipWriter folderLink;
    folderLink.addFile(QStringLiteral("manifest.json"), manifest);
    folderLink.addSymlink(QStringLiteral("attachments"), QDir::homePath());
    QTest::newRow("attachments folder is a link")
        << folderLink.bytes()
        << "Failed to extract backup: the archive holds a link, which is "
           "not unpacked: attachments";

    ZipWriter climbing;
    climbing.addFile(QStringLiteral("manifest.json"), manifest);
    climbing.addFile(QStringLiteral("attachments/../../../escaped"), "x");
    QTest::newRow("member climbing out")
        << climbing.bytes()
        << "Failed to extract backup: the archive holds a file outside its "
           "folder: attachments/../../../escaped";

    ZipWriter huge;
    huge.addFile(QStringLiteral("manifest.json"), manifest);
    huge.addMember({"notes/a.json", note, 0100644, qint64(5) * 1024 * 1024 * 1024});
    QTest::newRow("listed size beyond 4 GiB")
        << huge.bytes()
        << "Failed to extract backup: The archive is too large to unpack: it lists "
           "more than 200000 files or more than 4 GiB";
}

void TestBackupService::brokenOrHostileBackupIsRefused()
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

QTEST_MAIN(TestBackupService)
#include "tst_backupservice.moc"
