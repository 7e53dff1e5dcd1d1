// SPDX-License-Identifier: MIT
#include "services/backupservice.h"
#include "state/appstate.h"
#include "storage/attachmentrepository.h"
#include "storage/noterepository.h"
#include "storage/platform.h"
#include "storage/stagingfolder.h"
#include "storage/uuidgenerator.h"
#include "tests/services/servicestore.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using NotesTest::ServiceStore;
using NotesTest::ZipWriter;

namespace {

/// Every file and folder under `folder`, relative to it.
QStringList entriesUnder(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    return entries;
}

Note makeNote(const QString &text)
{
    Note note;
    note.id = UuidGenerator::create();
    note.body = QStringLiteral(R"([{"insert":"%1\n"}])").arg(text);
    note.createdAt = QDateTime::currentDateTimeUtc();
    note.updatedAt = note.createdAt;
    note.modifiedAt = note.createdAt;
    return note;
}

} // namespace

/**
 * A backup, restore or import killed on its way leaves its work in the data folder's
 * staging folder, not in the system's temporary folder, and the next start removes it.
 */
class TestArchiveLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void killedRunIsClearedAtTheNextStart_data();
    void killedRunIsClearedAtTheNextStart();
    void runThatEndsLeavesNothing();
};

void TestArchiveLeftovers::killedRunIsClearedAtTheNextStart_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("backup") << "backup";
    QTest::newRow("restore") << "restore";
    QTest::newRow("NoteStation import") << "import";
}

void TestArchiveLeftovers::killedRunIsClearedAtTheNextStart()
{
    QFETCH(QString, job);

    const QTemporaryDir files;
    const QTemporaryDir source;
    const QTemporaryDir target; // the empty store a backup is restored into
    const QString archive = files.filePath(QStringLiteral("archive.zip"));
    {
        // Something to back up, restore or import, attachment files included.
        ServiceStore store(source.path());
        QVERIFY(store.isOpen());
        for (int i = 0; i < 3; ++i) {
            const Note note = makeNote(QStringLiteral("Note %1").arg(i));
            QVERIFY(store.state()->notes()->insert(note));
            Attachment attachment;
            attachment.id = UuidGenerator::create();
            attachment.noteId = note.id;
            attachment.filename = QStringLiteral("file.bin");
            attachment.mimeType = QStringLiteral("application/octet-stream");
            attachment.sizeBytes = 5000;
            attachment.createdAt = note.createdAt;
            QVERIFY(store.state()->attachments()->saveFile(attachment.id, QByteArray(5000, 'x')));
            QVERIFY(store.state()->attachments()->insert(attachment));
        }
        if (job == QLatin1String("restore"))
            QCOMPARE(BackupService::exportBackup(archive, store.store()).error, QString());
    }
    if (job == QLatin1String("import")) {
        ZipWriter nsx;
        nsx.addFile(QStringLiteral("config.json"), R"({"notebook":[],"note":["n1"]})");
        nsx.addFile(
            QStringLiteral("n1"),
            QJsonDocument(QJsonObject{{"title", "Imported"}, {"content", "<p>x</p>"}}).toJson());
        nsx.addFile(QStringLiteral("file_0123"), QByteArray(5000, 'y'));
        QVERIFY(nsx.write(archive));
    }
    const QString dataFolder = job == QLatin1String("restore") ? target.path() : source.path();

    // Killed at its first statement: after the archive was unpacked, or the backup's folders
    // made. The system's temporary folder is one of the test's own, to see what lands there.
    const QTemporaryDir temporary;
    const QTemporaryDir runtime;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTES_DATA_DIR"), dataFolder);
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(INTERRUPTED_ARCHIVE_JOB), {job, archive, QStringLiteral("1")});
    QVERIFY(run.waitForFinished(60000));
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 4)
        QSKIP("Qt's SQLite driver runs on another SQLite library than the tests");
    QVERIFY2(run.exitStatus() == QProcess::CrashExit, run.readAllStandardOutput().constData());

    QCOMPARE(entriesUnder(temporary.path()).join(" "), QString());
    const QString staging = dataFolder + QStringLiteral("/staging");
    QVERIFY2(entriesUnder(staging).size() > 3,
             qPrintable(entriesUnder(staging).join(QLatin1Char(' '))));

    // The next start clears it, and nothing else.
    const QStringList attachments =
        QDir(dataFolder + QStringLiteral("/attachments")).entryList(QDir::Files);
    ServiceStore next(dataFolder);
    QVERIFY(next.isOpen());
    QCOMPARE(entriesUnder(staging), QStringList());
    QCOMPARE(QDir(Platform::attachmentsDir()).entryList(QDir::Files), attachments);
}

// A run that ends, well or not, takes its folder with it.
void TestArchiveLeftovers::runThatEndsLeavesNothing()
{
    ServiceStore store;
    QVERIFY(store.isOpen());
    QVERIFY(store.state()->notes()->insert(makeNote(QStringLiteral("Kept"))));
    const QString archive = store.filePath(QStringLiteral("backup.zip"));
    QCOMPARE(BackupService::exportBackup(archive, store.store()).error, QString());
    QCOMPARE(BackupService::importBackup(archive, store.store(), ImportMode::SkipExisting).skipped,
             1);
    QCOMPARE(BackupService::importBackup(store.filePath(QStringLiteral("missing.zip")),
                                         store.store(), ImportMode::SkipExisting)
                 .errors,
             1);
    QCOMPARE(entriesUnder(StagingFolder::root()), QStringList());
}

QTEST_MAIN(TestArchiveLeftovers)
#include "tst_archiveleftovers.moc"
