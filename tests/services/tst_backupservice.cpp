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
#include "tests/services/backuptestcase.h"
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
using NotesTest::writeFile;
using NotesTest::ZipWriter;
using namespace BackupTest;

/**
 * Backup and restore: what the archive holds, a store brought back byte for
 * byte, and the three modes for records already stored.
 */
class TestBackupService : public BackupTestCase
{
    Q_OBJECT

private slots:
    void emptyStoreGivesManifestAndFolders();
    void restoreIntoEmptyStoreGivesEverythingBack();
    void restoreIntoTheSameStoreSkipsEverything();
    void restoreModes_data();
    void restoreModes();
    void attachmentFilesAreNeverReplaced();
    void attachmentRecordIsRestoredOnlyWithItsFile();
    void onlyFilesThatRecordsNameAreRestored_data();
    void onlyFilesThatRecordsNameAreRestored();
    void recordTwiceInTheBackupFollowsTheMode_data();
    void recordTwiceInTheBackupFollowsTheMode();
    void recordWithoutSomeTimesIsRestored_data();
    void recordWithoutSomeTimesIsRestored();
    void versionsAreRestoredExactly_data();
    void versionsAreRestoredExactly();
};

void TestBackupService::emptyStoreGivesManifestAndFolders()
{
    // The archive is written into the store's own folder, since this store is not replaced during
    // the test.
    const QString archive = m_store->filePath(QStringLiteral("empty.zip"));
    // One second of slack below the start time, for the range check on exportedAt.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ImportResult result = BackupService::exportBackup(archive, m_store->store());
    QCOMPARE(result.error, QString());
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 0);

    const QString folder = unpack(archive);
    QVERIFY(!folder.isEmpty());
    // QDir sorts by name by default, so the three folders come in alphabetical order.
    QCOMPARE(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({"attachments", "notebooks", "notes"}));
    // With nothing stored, each folder exists but holds no files.
    for (const char *name : {"attachments", "notebooks", "notes"})
        QVERIFY(QDir(folder + QLatin1Char('/') + QLatin1String(name)).isEmpty());

    const QJsonObject manifest =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/manifest.json")))
            .object();
    QCOMPARE(manifest.value("version").toInt(), 1);
    // A default of -1 makes a missing count fail, where the plain default of 0 would pass.
    QCOMPARE(manifest.value("noteCount").toInt(-1), 0);
    QCOMPARE(manifest.value("notebookCount").toInt(-1), 0);
    const QDateTime exportedAt = DateUtil::fromIso(manifest.value("exportedAt").toString());
    QVERIFY(exportedAt >= before && exportedAt <= QDateTime::currentDateTimeUtc());
    // The time is written in UTC, marked by the trailing Z.
    QVERIFY(manifest.value("exportedAt").toString().endsWith(QLatin1Char('Z')));
}

void TestBackupService::restoreIntoEmptyStoreGivesEverythingBack()
{
    fillStore();
    // This archive goes into m_archives because m_store is replaced below, and the archive must
    // outlive the first store.
    const QString archive = m_archives.filePath(QStringLiteral("backup.zip"));
    const ImportResult backup = BackupService::exportBackup(archive, m_store->store());
    QCOMPARE(backup.error, QString());
    QCOMPARE(backup.imported, 3); // the trash included

    // The archive's files as the format lays them out.
    const QString folder = unpack(archive);
    QVERIFY(!folder.isEmpty());
    // One file per record: one notebook, three notes including the trashed one, and two attachment
    // files.
    QCOMPARE(QDir(folder + QStringLiteral("/notebooks")).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(folder + QStringLiteral("/notes")).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(folder + QStringLiteral("/attachments")).entryList(QDir::Files).size(), 2);
    const QJsonObject manifest =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/manifest.json")))
            .object();
    QCOMPARE(manifest.value("noteCount").toInt(), 3);
    QCOMPARE(manifest.value("notebookCount").toInt(), 1);
    // The third note in this order is the trashed one; its restored copy is checked with isDeleted
    // below.
    const QList<Note> notes = m_store->allNotes();
    const QJsonObject trashedJson =
        QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/notes/") +
                                                    notes.at(2).id + QStringLiteral(".json")))
            .object();
    // The deletion time keeps its milliseconds and the Z.
    QCOMPARE(trashedJson.value("deletedAt").toString(), QStringLiteral("2025-05-03T09:30:15.250Z"));
    // A note that is not in the trash has no deletedAt key at all, not an empty one.
    QVERIFY(!QJsonDocument::fromJson(NotesTest::readFile(folder + QStringLiteral("/notes/") +
                                                         notes.at(0).id + QStringLiteral(".json")))
                 .object()
                 .contains("deletedAt"));

    // The records and attachment bytes are captured now, while the first store still exists.
    const QList<Notebook> notebooks = m_store->state()->notebooks()->getAll();
    const QList<Attachment> attachments = m_store->state()->attachments()->getAll();
    QHash<QString, QByteArray> files;
    for (const Attachment &attachment : attachments)
        files.insert(attachment.id, m_store->state()->attachments()->loadFile(attachment.id));

    // Into a store of its own.
    m_store = std::make_unique<ServiceStore>();
    QVERIFY(m_store->isOpen());
    // Exactly one notes change and one notebooks change for the whole restore, not one per record.
    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    QSignalSpy notebooksChanged(m_store->state(), &AppState::notebooksChanged);
    const ImportResult restore =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(restore.error, QString());
    QCOMPARE(restore.errors, 0);
    QCOMPARE(restore.skipped, 0);
    // The restore counts the notebook and three notes as 4. The export above counted only the 3
    // notes.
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
    // The notebook's version, 3, is carried over as written.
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
        // Every note comes back at version 4 and Pending, with its times and body exactly as
        // before.
        QCOMPARE(restored.syncStatus, SyncStatus::Pending); // not carried: to be synced again
    }
    QVERIFY(restoredNotes.at(2).isDeleted());
    QCOMPARE(m_store->state()->notes()->getDeleted().size(), 1);
    // The restored body is found by search.
    QCOMPARE(m_store->state()->notes()->search(QStringLiteral("Quarterly")).size(), 1);

    // The attachments: records and bytes, so that the note shows them again.
    const QList<Attachment> restoredAttachments = m_store->state()->attachments()->getAll();
    QCOMPARE(restoredAttachments.size(), 2);
    // Each restored attachment must match a captured id, with its note, its size of 70000 bytes,
    // its type, its time and its bytes.
    for (const Attachment &attachment : restoredAttachments) {
        QVERIFY(files.contains(attachment.id));
        QCOMPARE(attachment.noteId, notes.at(0).id);
        QCOMPARE(attachment.sizeBytes, 70000);
        QCOMPARE(attachment.mimeType, QStringLiteral("image/png"));
        QCOMPARE(attachment.createdAt, Base);
        QCOMPARE(m_store->state()->attachments()->loadFile(attachment.id),
                 files.value(attachment.id));
    }
    // The names are sorted first, because the test does not rely on the order getAll returns.
    QStringList names{restoredAttachments.at(0).filename, restoredAttachments.at(1).filename};
    names.sort();
    QCOMPARE(names, QStringList({"chart.png", "scan.pdf"}));
}

void TestBackupService::restoreIntoTheSameStoreSkipsEverything()
{
    fillStore();
    // Restoring into the same store, so the archive can stay in the store's folder.
    const QString archive = m_store->filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, m_store->store()).errors, 0);
    const QList<Note> before = m_store->allNotes();

    QSignalSpy notesChanged(m_store->state(), &AppState::notesChanged);
    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.imported, 0);
    // Skipped counts the notebook and three notes. With nothing written, no notes change is sent.
    QCOMPARE(result.skipped, 4);
    QCOMPARE(result.errors, 0);
    QCOMPARE(notesChanged.count(), 0);

    const QList<Note> after = m_store->allNotes();
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        // The notes stay Synced, which shows that no stored record was rewritten.
        QCOMPARE(after.at(i).syncStatus, SyncStatus::Synced); // untouched
        QCOMPARE(after.at(i).body, before.at(i).body);
    }
}

void TestBackupService::restoreModes_data()
{
    QTest::addColumn<int>("mode");
    // localOffsetMs shifts the local copy's update time against the backup's. For example, -1
    // leaves the local copy one millisecond older.
    QTest::addColumn<int>("localOffsetMs"); // the local note's update time against the backup's
    QTest::addColumn<bool>("replaced");

    QTest::newRow("skip existing, older local") << int(ImportMode::SkipExisting) << -1000 << false;
    QTest::newRow("overwrite, newer local") << int(ImportMode::Overwrite) << 5000 << true;
    // Update-if-newer replaces only a strictly older local copy: an equal time or one a
    // millisecond newer keeps it.
    QTest::newRow("update if newer, equal") << int(ImportMode::UpdateIfNewer) << 0 << false;
    QTest::newRow("update if newer, a millisecond older")
        << int(ImportMode::UpdateIfNewer) << -1 << true;
    QTest::newRow("update if newer, newer local") << int(ImportMode::UpdateIfNewer) << 1 << false;
    // 7 is no ImportMode value, and it behaves like Overwrite.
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
    // The local copy is changed in body, update time and permission, so the checks can tell which
    // copy survived.
    note.updatedAt = note.updatedAt.addMSecs(localOffsetMs);
    note.permission = QStringLiteral("edit");
    QVERIFY(notes->update(note));

    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode(mode));
    // A replaced note counts as imported and a kept one as skipped, never both.
    QCOMPARE(result.imported, replaced ? 1 : 0);
    QCOMPARE(result.skipped, replaced ? 0 : 1);
    QCOMPARE(result.errors, 0);
    const Note stored = *notes->getById(note.id);
    QCOMPARE(stored.title(),
             replaced ? QStringLiteral("Backed up") : QStringLiteral("Changed here"));
    if (replaced) {
        QCOMPARE(stored.syncStatus, SyncStatus::Pending);
        // A replaced note loses the local permission, since the backup does not carry one.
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
    // The attachment's bytes are changed after the backup was taken.
    QVERIFY(attachments->saveFile(first.id, "edited since"));
    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::Overwrite);
    QCOMPARE(result.errors, 0);
    // Overwrite replaces all four records but leaves the attachment's bytes as they are now.
    QCOMPARE(result.imported, 4);
    QCOMPARE(attachments->loadFile(first.id), QByteArray("edited since"));
    // The attachment records are not doubled by the restore.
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
    // The attachments folder is replaced by a plain file, so neither attachment file can be
    // written.
    const QString folder = Platform::attachmentsDir();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(writeFile(folder, "a file where the folder should be"));

    const ImportResult result =
        BackupService::importBackup(archive, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.imported, 4); // the notebook and three notes
    // Each unwritable file counts as one error, and neither of their records is stored.
    QCOMPARE(result.errors, 2);   // the two files
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

void TestBackupService::onlyFilesThatRecordsNameAreRestored_data()
{
    QTest::addColumn<bool>("withRecords");
    QTest::newRow("backup with its attachment records") << true;
    QTest::newRow("older backup without them") << false;
}

// A file is restored only with a record that names it, for a note the store holds: the
// others would stay without a record (and go at the next start). They are counted as
// skipped.
void TestBackupService::onlyFilesThatRecordsNameAreRestored()
{
    QFETCH(bool, withRecords);

    const Note note = makeNote(QStringLiteral("With a chart"), QString(), 1);
    // The chart belongs to the note in the archive. The "lost" attachment names a note id the
    // store never gets.
    const Attachment chart = makeAttachment(note.id, QStringLiteral("chart.png"));
    const Attachment lost = makeAttachment(UuidGenerator::create(), QStringLiteral("lost.png"));
    ZipWriter archive;
    // A manifest carrying only the version is enough for the restore.
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    // The note file carries only an id, a body and two times.
    archive.addFile(QStringLiteral("notes/%1.json").arg(note.id),
                    QJsonDocument(QJsonObject{{"id", note.id},
                                              {"body", note.body},
                                              {"createdAt", DateUtil::toIso(note.createdAt)},
                                              {"updatedAt", DateUtil::toIso(note.updatedAt)}})
                        .toJson());
    // In the row without records, no attachments.json is written at all.
    if (withRecords) {
        QJsonArray records;
        for (const Attachment &attachment : {chart, lost}) {
            records.append(QJsonObject{{"id", attachment.id},
                                       {"noteId", attachment.noteId},
                                       {"filename", attachment.filename},
                                       {"mimeType", attachment.mimeType},
                                       {"sizeBytes", 5},
                                       {"createdAt", DateUtil::toIso(attachment.createdAt)}});
        }
        archive.addFile(QStringLiteral("attachments.json"), QJsonDocument(records).toJson());
    }
    archive.addFile(QStringLiteral("attachments/") + chart.id, "chart");
    archive.addFile(QStringLiteral("attachments/") + lost.id, "lost");
    // Three more files whose names no record gives.
    for (int i = 0; i < 3; ++i)
        archive.addFile(QStringLiteral("attachments/") + UuidGenerator::create(), "stray");
    const QString path = m_archives.filePath(QStringLiteral("strays.zip"));
    QVERIFY(archive.write(path));

    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.errors, 0);
    // Only the note counts as imported. The restored chart file is not added to this count.
    QCOMPARE(result.imported, 1);
    // With records, the lost file and three strays give 4 skipped. Without records, no file has a
    // record, so all five are skipped.
    QCOMPARE(result.skipped, withRecords ? 4 : 5);
    const QStringList restored = QDir(Platform::attachmentsDir()).entryList(QDir::Files);
    // Only the chart file lands in the attachments folder, and only when its record exists.
    QCOMPARE(restored, withRecords ? QStringList{chart.id} : QStringList());
    const QList<Attachment> records = m_store->state()->attachments()->getAll();
    QCOMPARE(records.size(), withRecords ? 1 : 0);
    if (withRecords)
        QCOMPARE(m_store->state()->attachments()->loadFile(chart.id), QByteArray("chart"));
}

void TestBackupService::recordTwiceInTheBackupFollowsTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("secondLaterMs"); // the second record's update time after the first's
    QTest::addColumn<bool>("secondWins");

    // Skip-existing keeps the first copy even though the second is newer. Overwrite takes the
    // second even when it is a second older.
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
    // Formats Base plus `laterMs` milliseconds as the update time of a record copy.
    const auto times = [](int laterMs) {
        return DateUtil::toIso(Base.addMSecs(laterMs));
    };
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    // Two files, a and b, carry the same notebook and note ids, so the second copy meets the first
    // as an already stored record.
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
    // When the second copy wins, all four files are imported. Otherwise the first two are imported
    // and the second two skipped.
    QCOMPARE(result.imported, secondWins ? 4 : 2);
    QCOMPARE(result.skipped, secondWins ? 0 : 2);
    const QString winner = secondWins ? QStringLiteral("Second") : QStringLiteral("First");
    QCOMPARE(m_store->state()->notebooks()->getById(notebookId)->name, winner);
    QCOMPARE(m_store->state()->notes()->getById(noteId)->title(), winner);
}

void TestBackupService::recordWithoutSomeTimesIsRestored_data()
{
    // The restored update time falls back from updatedAt to modifiedAt, then createdAt, then the
    // time of the restore.
    QTest::addColumn<QStringList>("keys"); // the time keys the note file holds
    QTest::addColumn<QString>("updated");  // which of them the restored times take
    // The modified time falls back to the update time it ends up with.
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

    // The three times are 0, 60 and 120 seconds past Base, so each fallback can be told apart.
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

    // One second of slack below the start time, for rows that fall back to now.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 1);
    const Note stored = *m_store->state()->notes()->getById(id);
    QCOMPARE(stored.title(), QStringLiteral("Old note"));
    if (updated == QLatin1String("now")) {
        QVERIFY(stored.updatedAt >= before);
        // With no times at all, creation and update get the same time.
        QCOMPARE(stored.createdAt, stored.updatedAt);
    } else {
        QCOMPARE(stored.updatedAt, times.value(updated));
        // A missing createdAt takes the same time as the update. In the "only modifiedAt" row all
        // three times are Base + 120 s.
        QCOMPARE(stored.createdAt, times.value(keys.contains("createdAt") ? "createdAt" : updated));
    }
    QCOMPARE(stored.modifiedAt,
             modified == QLatin1String("now") ? stored.updatedAt : times.value(modified));
}

void TestBackupService::versionsAreRestoredExactly_data()
{
    QTest::addColumn<QByteArray>("written"); // the "version" as the record files write it
    QTest::addColumn<qint64>("restored");

    // 2147483648 is one past the largest 32-bit integer.
    QTest::newRow("past 32 bits") << QByteArray("2147483648") << Q_INT64_C(2147483648);
    // 9007199254740993 = 2^53 + 1 cannot be held exactly in a double.
    QTest::newRow("2^53 + 1, which a double rounds down")
        << QByteArray("9007199254740993") << Q_INT64_C(9007199254740993);
    // 9223372036854775806 is one below the largest 64-bit integer, so one more save can still
    // raise it.
    QTest::newRow("the largest a record is stored at")
        << QByteArray("9223372036854775806") << Q_INT64_C(9223372036854775806);
    QTest::newRow("as text") << QByteArray("\"12\"") << Q_INT64_C(12);
    // No record is stored at a version that a save could not raise.
    QTest::newRow("the largest 64-bit integer") << QByteArray("9223372036854775807") << qint64(1);
    QTest::newRow("negative") << QByteArray("-5") << qint64(1);
    QTest::newRow("a fraction") << QByteArray("3.5") << qint64(1);
}

// Versions come back as the sync reads them: exact to 64 bits, however large.
void TestBackupService::versionsAreRestoredExactly()
{
    QFETCH(QByteArray, written);
    QFETCH(qint64, restored);
    const QString notebookId = UuidGenerator::create();
    const QString noteId = UuidGenerator::create();
    ZipWriter archive;
    archive.addFile(QStringLiteral("manifest.json"), R"({"version":1})");
    // The record files are built as raw text, so the version reaches the reader exactly as the row
    // spells it.
    archive.addFile(QStringLiteral("notebooks/%1.json").arg(notebookId),
                    R"({"id":")" + notebookId.toUtf8() + R"(","name":"Work","version":)" + written +
                        "}");
    archive.addFile(QStringLiteral("notes/%1.json").arg(noteId),
                    R"({"id":")" + noteId.toUtf8() + R"(","notebookId":")" + notebookId.toUtf8() +
                        R"(","body":"[]","version":)" + written + "}");
    const QString path = m_store->filePath(QStringLiteral("versions.zip"));
    QVERIFY(archive.write(path));

    const ImportResult result =
        BackupService::importBackup(path, m_store->store(), ImportMode::SkipExisting);
    QCOMPARE(result.errors, 0);
    QCOMPARE(result.imported, 2);
    // The notebook and the note take the same version.
    QCOMPARE(m_store->state()->notebooks()->getById(notebookId)->version, restored);
    QCOMPARE(m_store->state()->notes()->getById(noteId)->version, restored);

    // And written back as they are stored.
    const QString again = m_archives.filePath(QStringLiteral("again.zip"));
    QCOMPARE(BackupService::exportBackup(again, m_store->store()).error, QString());
    const QString folder = unpack(again);
    QVERIFY(!folder.isEmpty());
    // The export writes the stored version as a plain integer after the key, e.g. "version":
    // 9007199254740993.
    QVERIFY(
        NotesTest::readFile(folder + QStringLiteral("/notes/") + noteId + QStringLiteral(".json"))
            .contains("\"version\": " + QByteArray::number(restored)));
}

QTEST_MAIN(TestBackupService)
#include "tst_backupservice.moc"
