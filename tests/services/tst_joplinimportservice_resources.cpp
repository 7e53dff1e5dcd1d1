// SPDX-License-Identifier: MIT
#include "services/joplinimportservice.h"

#include "document/converters/htmltodelta.h"
#include "services/bodyconversion.h"
#include "services/importwriter.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/notebookrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "tests/services/joplinimporttestcase.h"
#include "tests/services/servicestore.h"
#include "tests/support/fulldisk.h"
#include "tests/support/tarwriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using NotesTest::ServiceStore;
using NotesTest::TarWriter;
using namespace JoplinTest;

/**
 * Joplin resources as attachments: found by their id and name, stored only
 * with their file, Markdown files attached to a note, and a disk too full for
 * them.
 */
class TestJoplinImportResources : public JoplinImportTestCase
{
    Q_OBJECT

private slots:
    void resourcesBecomeAttachments();
    void attachmentIsStoredOnlyWithItsFile_data();
    void attachmentIsStoredOnlyWithItsFile();
    void resourceDataIsFoundByName_data();
    void resourceDataIsFoundByName();
    void markdownFileAttachedToANoteIsAnAttachment();
    void importIntoAFullDataFolderCountsEachNoteOnce_data();
    void importIntoAFullDataFolderCountsEachNoteOnce();

private:
    QTemporaryDir m_files; ///< off the full disk
};

// Two notes share one photo resource; the Holiday note also links an id with no resource item and
// an item with no data file, so only the photo can become an attachment.
void TestJoplinImportResources::resourcesBecomeAttachments()
{
    // The photo resource has both an item and a data file, unknown is referenced but never listed,
    // and noData has an item but no data member.
    const QString photo = hexId(0xA1);
    const QString unknown = hexId(0xB2);
    const QString noData = hexId(0xC3);
    // The length is given explicitly: the one byte \x89 plus the 20 characters after it make 21,
    // the size each attachment's sizeBytes is compared against.
    const QByteArray photoBytes("\x89PNG fake image bytes", 21);

    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    // An item without title or MIME type whose data is not in the archive, so references to it
    // cannot be resolved.
    archive.addFile(noData + QLatin1String(".md"),
                    resource(noData, QString(), QString(), QStringLiteral("pdf")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), photoBytes);
    // Holiday references the photo twice, as an image and as a link, and each unresolvable id
    // once.
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Holiday"),
             QStringLiteral("![beach](:/%1)\n\nAgain: [the photo](:/%1)\n\nGone: [x](:/%2) "
                            "and [y](:/%3)")
                 .arg(photo, unknown, noData)));
    // A second note referencing the same photo gets an attachment of its own, which is why two
    // attachments are expected, not one.
    archive.addFile(QStringLiteral("n2.md"), note(hexId(2), QStringLiteral("Also the photo"),
                                                  QStringLiteral("![beach](:/%1)").arg(photo)));

    const ImportResult result = importArchive(archive);
    // Two attachments means one per note, not one per reference, and the unresolvable references
    // count as no error.
    QCOMPARE(result.imported, 2);
    QCOMPARE(result.attachments, 2);
    QCOMPARE(result.errors, 0);

    AttachmentRepository *attachments = m_store->state()->attachments();
    const QList<Note> notes = m_store->allNotes();
    QCOMPARE(notes.size(), 2);
    for (const Note &note : notes) {
        const QList<Attachment> own = attachments->getByNoteId(note.id);
        QCOMPARE(own.size(), 1); // the same resource twice in one note: one attachment
        const Attachment &attachment = own.first();
        QCOMPARE(attachment.filename, QStringLiteral("beach.png"));
        QCOMPARE(attachment.mimeType, QStringLiteral("image/png"));
        QCOMPARE(attachment.sizeBytes, photoBytes.size());
        // A fixed time is expected, so the attachment does not take the moment of the import.
        QCOMPARE(attachment.createdAt, utc("2025-01-05T12:00:00.000Z"));
        QCOMPARE(attachment.syncStatus, SyncStatus::Pending);
        QCOMPARE(attachments->loadFile(attachment.id), photoBytes);
        QVERIFY(note.body.contains(QLatin1String("zentrio-notes://attachment/") + attachment.id));
        // With the resource id gone from the body, both Holiday references to the photo were
        // rewritten, not only the first.
        QVERIFY(!note.body.contains(photo));
    }
    // References to a resource without item or without data stay as they were.
    const Note &holiday = notes.at(0);
    QCOMPARE(holiday.title(), QStringLiteral("Holiday"));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + unknown));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + noData));
    // Two rewritten links remain, the image and the link, both pointing at the one attachment,
    // while the other two references keep their ":/" form.
    QCOMPARE(holiday.body.count(QLatin1String("zentrio-notes://attachment/")), 2);
}

// Each row leaves the attachments folder path unwritable in a different way, paired with the text
// the system gives for that failure.
void TestJoplinImportResources::attachmentIsStoredOnlyWithItsFile_data()
{
    QTest::addColumn<QString>("folder"); // what is where the attachments folder should be
    QTest::addColumn<QString>("reason"); // what the system says of writing there
    QTest::newRow("a file") << "file"
                            << "Not a directory";
    QTest::newRow("a read-only folder") << "read-only"
                                        << "Permission denied";
}

// An attachment whose file cannot be written is not stored as a record either, and counts
// as an error; its note is stored. The import says which file failed and why, in the
// system's words.
void TestJoplinImportResources::attachmentIsStoredOnlyWithItsFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    const QString photo = hexId(0xA1);
    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), "png bytes");
    archive.addFile(
        hexId(1) + QLatin1String(".md"),
        note(hexId(1), QStringLiteral("Holiday"), QStringLiteral("![beach](:/%1)").arg(photo)));
    // The folder is removed first so each row builds its own broken state at that path.
    const QString attachments = Platform::attachmentsDir();
    QVERIFY(QDir(attachments).removeRecursively());
    if (folder == QLatin1String("file")) {
        // A regular file occupies the path, so writing anything beneath it fails with "Not a
        // directory".
        QVERIFY(NotesTest::writeFile(attachments, "a file where the folder should be"));
    } else {
        QVERIFY(QDir().mkpath(attachments));
        // Owner read and execute without write, so creating a file inside is refused.
        QVERIFY(QFile::setPermissions(attachments, QFile::ReadOwner | QFile::ExeOwner));
        // Whoever may write anywhere (root) can write here all the same.
        QFile probe(attachments + QLatin1String("/probe"));
        // When the probe can still be created, permissions are not enforced for this user; write
        // access is restored and the row is skipped, since the expected failure cannot happen.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QVERIFY(QFile::setPermissions(attachments,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QSKIP("this user may write into a read-only folder");
        }
    }

    const ImportResult result = importArchive(archive);
    // Write access is restored before any check: a failing QCOMPARE returns at once and would
    // otherwise leave a folder that cleanup cannot empty.
    QFile::setPermissions(attachments, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.errors, 1);
    // The message starts with the count and the folder path plus a slash and ends with the
    // system's reason; the file name between them is not predicted.
    const QString said = QStringLiteral("1 attachment could not be stored: %1/").arg(attachments);
    QVERIFY2(result.error.startsWith(said), qPrintable(result.error));
    QVERIFY2(result.error.endsWith(QLatin1String(" cannot be written: ") + reason),
             qPrintable(result.error));
    QCOMPARE(m_store->allNotes().size(), 1);
    // No attachment record exists without its file.
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

// Each row puts the same resource's data at another member path; with no title in the item, the
// expected filename is the id plus the item's jpg extension.
void TestJoplinImportResources::resourceDataIsFoundByName_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("filename");

    const QString id = hexId(0xD4);
    QTest::newRow("resources folder without extension")
        << QLatin1String("resources/") + id << id + QLatin1String(".jpg");
    QTest::newRow("named by the id alone") << id << id + QLatin1String(".jpg");
    QTest::newRow("any name holding the id")
        << QLatin1String("elsewhere/") + id + QLatin1String("-copy.bin")
        << id + QLatin1String(".jpg");
}

void TestJoplinImportResources::resourceDataIsFoundByName()
{
    QFETCH(QString, member);
    QFETCH(QString, filename);

    const QString id = hexId(0xD4);
    TarWriter archive;
    // The item has no title and no MIME type, only the jpg extension.
    archive.addFile(QStringLiteral("r.md"),
                    resource(id, QString(), QString(), QStringLiteral("jpg")));
    // The data member sits at the row's path and holds the four bytes "JPEG".
    archive.addFile(member, "JPEG");
    archive.addFile(QStringLiteral("n.md"),
                    note(hexId(1), QStringLiteral("Picture"), QStringLiteral("![](:/%1)").arg(id)));
    // One attachment shows the data was found under the row's path.
    QCOMPARE(importArchive(archive).attachments, 1);

    const QList<Attachment> stored = m_store->state()->attachments()->getAll();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().filename, filename); // no title: the id and the extension
    // The item gives no MIME type, so the generic type is stored despite the jpg extension.
    QCOMPARE(stored.first().mimeType, QStringLiteral("application/octet-stream"));
    QCOMPARE(m_store->state()->attachments()->loadFile(stored.first().id), QByteArray("JPEG"));
    // The body shows it: an image without alt text is not lost on the way.
    const QString embed = QStringLiteral("{\"insert\":{\"zentrio-notes-attachment\":"
                                         "\"zentrio-notes://attachment/%1\"}}")
                              .arg(stored.first().id);
    // value(0) gives a default Note when no note was stored, so this fails rather than crashing.
    QVERIFY2(m_store->allNotes().value(0).body.contains(embed),
             qPrintable(m_store->allNotes().value(0).body));
}

void TestJoplinImportResources::markdownFileAttachedToANoteIsAnAttachment()
{
    // A resource's file is a file whatever its extension, a Markdown one too.
    const QString file = hexId(0xA1);
    const QByteArray bytes("# Packing\n\n- tent\n");
    TarWriter archive;
    // The resource item is itself a .md file, and its data member below is also .md.
    archive.addFile(file + QLatin1String(".md"),
                    resource(file, QStringLiteral("packing.md"), QStringLiteral("text/markdown"),
                             QStringLiteral("md")));
    // The data member ends in .md too, but it must be taken as the resource's bytes and not read
    // as a note.
    archive.addFile(QLatin1String("resources/") + file + QLatin1String(".md"), bytes);
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Trip"), QStringLiteral("See [the list](:/%1)").arg(file)));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 1);
    // One attachment and one note: the Markdown data file did not become a second note.
    QCOMPARE(result.attachments, 1);
    const Note note = m_store->allNotes().value(0);
    const QList<Attachment> own = m_store->state()->attachments()->getByNoteId(note.id);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().filename, QStringLiteral("packing.md"));
    // The bytes come back unchanged, so the Markdown data was stored as is.
    QCOMPARE(m_store->state()->attachments()->loadFile(own.first().id), bytes);
}

void TestJoplinImportResources::importIntoAFullDataFolderCountsEachNoteOnce_data()
{
    // count is the number of notes, each with one 10,000-byte attachment.
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("room"); // left on the disk; 0: none at all
    // With the disk filled before the import, none of the 60 notes can be stored.
    QTest::newRow("full from the start") << 60 << qint64(0);
    // The first batch fits, then the disk fills up.
    QTest::newRow("filling up on the way") << 1200 << qint64(12 * 1024 * 1024);
}

// Into a data folder on a disk that is or gets full, what fits is stored and every note
// that is not counts as one error, its attachment not again; an attachment that could not
// be stored with its note counts once too. The import says why.
void TestJoplinImportResources::importIntoAFullDataFolderCountsEachNoteOnce()
{
    QFETCH(int, count);
    QFETCH(qint64, room);

    // A 32 MiB disk; the test is skipped where it cannot be mounted.
    NotesTest::FullDisk disk(32 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    m_store.reset(); // its data folder first, then the disk's
    // A fresh store whose data folder lies on the small disk, so every write of the import
    // competes for its space.
    m_store = std::make_unique<ServiceStore>(disk.path());
    QVERIFY(m_store->isOpen());

    TarWriter archive;
    for (int i = 0; i < count; ++i) {
        // Offsetting by 0x10000 keeps resource ids apart from note ids hexId(i), since count stays
        // far below that offset.
        const QString photo = hexId(0x10000 + i);
        archive.addFile(photo + QLatin1String(".md"),
                        resource(photo, QStringLiteral("p%1.png").arg(i),
                                 QStringLiteral("image/png"), QStringLiteral("png")));
        archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"),
                        QByteArray(10000, char('a' + i % 26)));
        archive.addFile(hexId(i) + QLatin1String(".md"),
                        note(hexId(i), QStringLiteral("Note %1").arg(i),
                             QStringLiteral("![p](:/%1)").arg(photo)));
    }
    // The archive goes to m_files, off the small disk, so writing it takes none of the space being
    // measured.
    const QString path = m_files.filePath(QStringLiteral("full.jex"));
    QVERIFY(archive.write(path));
    const QString ballast = disk.filePath(QStringLiteral("ballast"));
    // Room 0 fills the disk entirely; otherwise a ballast file takes all but room bytes.
    if (room == 0) {
        QVERIFY(disk.fill());
    } else {
        QFile file(ballast);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // For example, with 30 MiB available and room 12 MiB, size is 18 MiB, written as 18 full 1
        // MiB blocks; a last block is cut to what is still missing.
        const qint64 size = QStorageInfo(disk.path()).bytesAvailable() - room;
        const QByteArray block(1024 * 1024, 'b');
        for (qint64 written = 0; written < size; written += block.size())
            QVERIFY(file.write(block.constData(), std::min<qint64>(block.size(), size - written)) >
                    0);
        QVERIFY(file.flush());
    }

    // The service is called directly with the written path and no progress callback, since the
    // archive is already on file.
    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    if (room == 0) {
        QCOMPARE(result.imported, 0);
        // Every note is counted in one sentence, with the reason from the disk.
        QCOMPARE(result.error,
                 QStringLiteral("%1 notes could not be stored: the disk is full").arg(count));
    } else {
        // Some notes fit and some do not; the count at the start of the message is not predicted.
        QVERIFY2(result.imported > 0 && result.imported < count, qPrintable(result.error));
        QVERIFY2(result.error.endsWith(QLatin1String(" could not be stored: the disk is full")),
                 qPrintable(result.error));
    }
    // Each note stored with its attachment, or counted once.
    QCOMPARE(result.errors + result.attachments, count);
    disk.release();
    // The ballast is removed before the checks read back from the store.
    QFile::remove(ballast);
    QCOMPARE(int(m_store->allNotes().size()), result.imported);
    QCOMPARE(int(m_store->state()->attachments()->getAll().size()), result.attachments);
    // Files in the attachments folder match the records, so no failed write left a file without a
    // record.
    QCOMPARE(int(QDir(Platform::attachmentsDir()).entryList(QDir::Files).size()),
             result.attachments);
    m_store.reset(); // before the disk goes
}

QTEST_MAIN(TestJoplinImportResources)
#include "tst_joplinimportservice_resources.moc"
