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
    void attachmentIsStoredOnlyWithItsFile();
    void resourceDataIsFoundByName_data();
    void resourceDataIsFoundByName();
    void markdownFileAttachedToANoteIsAnAttachment();
    void importIntoAFullDataFolderCountsEachNoteOnce();

private:
    QTemporaryDir m_files; ///< off the full disk
};

void TestJoplinImportResources::resourcesBecomeAttachments()
{
    const QString photo = hexId(0xA1);
    const QString unknown = hexId(0xB2);
    const QString noData = hexId(0xC3);
    const QByteArray photoBytes("\x89PNG fake image bytes", 21);

    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    archive.addFile(noData + QLatin1String(".md"),
                    resource(noData, QString(), QString(), QStringLiteral("pdf")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), photoBytes);
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Holiday"),
             QStringLiteral("![beach](:/%1)\n\nAgain: [the photo](:/%1)\n\nGone: [x](:/%2) "
                            "and [y](:/%3)")
                 .arg(photo, unknown, noData)));
    archive.addFile(QStringLiteral("n2.md"), note(hexId(2), QStringLiteral("Also the photo"),
                                                  QStringLiteral("![beach](:/%1)").arg(photo)));

    const ImportResult result = importArchive(archive);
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
        QCOMPARE(attachment.createdAt, utc("2025-01-05T12:00:00.000Z"));
        QCOMPARE(attachment.syncStatus, SyncStatus::Pending);
        QCOMPARE(attachments->loadFile(attachment.id), photoBytes);
        QVERIFY(note.body.contains(QLatin1String("zentrio-notes://attachment/") + attachment.id));
        QVERIFY(!note.body.contains(photo));
    }
    // References to a resource without item or without data stay as they were.
    const Note &holiday = notes.at(0);
    QCOMPARE(holiday.title(), QStringLiteral("Holiday"));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + unknown));
    QVERIFY(holiday.body.contains(QLatin1String(":/") + noData));
    QCOMPARE(holiday.body.count(QLatin1String("zentrio-notes://attachment/")), 2);
}

// An attachment whose file cannot be written (here: the attachments folder is in the way)
// is not stored as a record either, and counts as an error; its note is stored.
void TestJoplinImportResources::attachmentIsStoredOnlyWithItsFile()
{
    const QString photo = hexId(0xA1);
    TarWriter archive;
    archive.addFile(photo + QLatin1String(".md"),
                    resource(photo, QStringLiteral("beach.png"), QStringLiteral("image/png"),
                             QStringLiteral("png")));
    archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"), "png bytes");
    archive.addFile(
        hexId(1) + QLatin1String(".md"),
        note(hexId(1), QStringLiteral("Holiday"), QStringLiteral("![beach](:/%1)").arg(photo)));
    const QString folder = Platform::attachmentsDir();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(NotesTest::writeFile(folder, "a file where the folder should be"));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.errors, 1);
    QCOMPARE(m_store->allNotes().size(), 1);
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
}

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
    archive.addFile(QStringLiteral("r.md"),
                    resource(id, QString(), QString(), QStringLiteral("jpg")));
    archive.addFile(member, "JPEG");
    archive.addFile(QStringLiteral("n.md"),
                    note(hexId(1), QStringLiteral("Picture"), QStringLiteral("![](:/%1)").arg(id)));
    QCOMPARE(importArchive(archive).attachments, 1);

    const QList<Attachment> stored = m_store->state()->attachments()->getAll();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().filename, filename); // no title: the id and the extension
    QCOMPARE(stored.first().mimeType, QStringLiteral("application/octet-stream"));
    QCOMPARE(m_store->state()->attachments()->loadFile(stored.first().id), QByteArray("JPEG"));
    // The body shows it: an image without alt text is not lost on the way.
    const QString embed = QStringLiteral("{\"insert\":{\"zentrio-notes-attachment\":"
                                         "\"zentrio-notes://attachment/%1\"}}")
                              .arg(stored.first().id);
    QVERIFY2(m_store->allNotes().value(0).body.contains(embed),
             qPrintable(m_store->allNotes().value(0).body));
}

void TestJoplinImportResources::markdownFileAttachedToANoteIsAnAttachment()
{
    // A resource's file is a file whatever its extension, a Markdown one too.
    const QString file = hexId(0xA1);
    const QByteArray bytes("# Packing\n\n- tent\n");
    TarWriter archive;
    archive.addFile(file + QLatin1String(".md"),
                    resource(file, QStringLiteral("packing.md"), QStringLiteral("text/markdown"),
                             QStringLiteral("md")));
    archive.addFile(QLatin1String("resources/") + file + QLatin1String(".md"), bytes);
    archive.addFile(
        QStringLiteral("n1.md"),
        note(hexId(1), QStringLiteral("Trip"), QStringLiteral("See [the list](:/%1)").arg(file)));

    const ImportResult result = importArchive(archive);
    QCOMPARE(result.imported, 1);
    QCOMPARE(result.attachments, 1);
    const Note note = m_store->allNotes().value(0);
    const QList<Attachment> own = m_store->state()->attachments()->getByNoteId(note.id);
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.first().filename, QStringLiteral("packing.md"));
    QCOMPARE(m_store->state()->attachments()->loadFile(own.first().id), bytes);
}

// Into a data folder on a full disk nothing is stored: every note counts as one error, its
// attachment not again, and the import says why.
void TestJoplinImportResources::importIntoAFullDataFolderCountsEachNoteOnce()
{
    NotesTest::FullDisk disk(8 * 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    m_store.reset(); // its data folder first, then the disk's
    m_store = std::make_unique<ServiceStore>(disk.path());
    QVERIFY(m_store->isOpen());

    constexpr int Count = 60;
    TarWriter archive;
    for (int i = 0; i < Count; ++i) {
        const QString photo = hexId(0x1000 + i);
        archive.addFile(photo + QLatin1String(".md"),
                        resource(photo, QStringLiteral("p%1.png").arg(i),
                                 QStringLiteral("image/png"), QStringLiteral("png")));
        archive.addFile(QLatin1String("resources/") + photo + QLatin1String(".png"),
                        QByteArray(20000, char('a' + i % 26)));
        archive.addFile(hexId(i) + QLatin1String(".md"),
                        note(hexId(i), QStringLiteral("Note %1").arg(i),
                             QStringLiteral("![p](:/%1)").arg(photo)));
    }
    const QString path = m_files.filePath(QStringLiteral("full.jex"));
    QVERIFY(archive.write(path));
    QVERIFY(disk.fill());

    const ImportResult result = JoplinImportService::import(path, m_store->store(), {});
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.attachments, 0);
    QCOMPARE(result.errors, Count);
    QCOMPARE(result.error,
             QStringLiteral("%1 notes could not be stored: the disk is full").arg(Count));
    disk.release();
    QVERIFY(m_store->allNotes().isEmpty());
    QVERIFY(m_store->state()->attachments()->getAll().isEmpty());
    QCOMPARE(QDir(Platform::attachmentsDir()).entryList(QDir::Files), QStringList());
    m_store.reset(); // before the disk goes
}

QTEST_MAIN(TestJoplinImportResources)
#include "tst_joplinimportservice_resources.moc"
