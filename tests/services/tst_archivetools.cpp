// SPDX-License-Identifier: MIT
#include "archivelimits.h"
#include "archiveprogram.h"
#include "ziplisting.h"
#include "zipunpacker.h"
#include "zipwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using NotesTest::ZipWriter;

/**
 * The pieces every archive reader shares: running the outside programs, where
 * only a clean exit counts as success; the listing of a ZIP archive read
 * before anything is unpacked; member names that must stay in their folder;
 * and reading files back from an unpacked folder.
 */
class TestArchiveTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void programOutcome_data();
    void programOutcome();
    void programRunningTooLongIsKilled();

    void listingOfRealZip();
    void listingOfTooManyMembers();
    void listingOfLargeMember();
    void listingThatCannotBeRead_data();
    void listingThatCannotBeRead();

    void memberNames_data();
    void memberNames();

    void readFileStaysInItsFolder();

private:
    QTemporaryDir m_dir;
};

void TestArchiveTools::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestArchiveTools::programOutcome_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("exitedWithError");
    QTest::addColumn<QString>("reason");

    QTest::newRow("clean exit") << "sh" << QStringList{"-c", "exit 0"} << true << false << "";
    QTest::newRow("exit code with error output")
        << "sh" << QStringList{"-c", "echo 'zip error: Nothing to do' >&2; exit 12"} << false
        << true << "zip error: Nothing to do";
    QTest::newRow("exit code without output")
        << "sh" << QStringList{"-c", "exit 3"} << false << true << "sh ended with exit code 3";
    QTest::newRow("crash") << "sh" << QStringList{"-c", "kill -SEGV $$"} << false << false
                           << "sh stopped unexpectedly";
    QTest::newRow("program that does not exist")
        << "no-such-archiver-here" << QStringList{} << false << false
        << "no-such-archiver-here could not be started";
    // A question on standard input gets end of file instead of waiting for an answer.
    QTest::newRow("reading standard input")
        << "sh" << QStringList{"-c", "read answer; test -z \"$answer\""} << true << false << "";
}

void TestArchiveTools::programOutcome()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, succeeded);
    QFETCH(bool, exitedWithError);
    QFETCH(QString, reason);

    const ArchiveProgram::Outcome outcome =
        ArchiveProgram::run(program, arguments, m_dir.path(), 10000);
    QCOMPARE(outcome.succeeded, succeeded);
    QCOMPARE(outcome.exitedWithError, exitedWithError);
    QVERIFY2(reason.isEmpty() ? outcome.reason.isEmpty() : outcome.reason.startsWith(reason),
             qPrintable(outcome.reason));
}

void TestArchiveTools::programRunningTooLongIsKilled()
{
    const QString marker = m_dir.filePath(QStringLiteral("still-running"));
    QElapsedTimer timer;
    timer.start();
    const ArchiveProgram::Outcome outcome = ArchiveProgram::run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 3; touch '%1'").arg(marker)}, QString(), 300);
    QVERIFY(!outcome.succeeded);
    QVERIFY(!outcome.exitedWithError);
    QCOMPARE(outcome.reason, QStringLiteral("sh did not finish within 0.3 seconds"));
    // Killed: it never gets to write.
    QTest::qWait(std::max(0, 3200 - int(timer.elapsed())));
    QVERIFY(!QFile::exists(marker));
}

void TestArchiveTools::listingOfRealZip()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("notes")));
    QFile note(folder.filePath(QStringLiteral("notes/a.json")));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write(QByteArray(5000, 'x'));
    note.close();
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), folder.filePath(QStringLiteral("link"))));

    const QString archive = m_dir.filePath(QStringLiteral("real.zip"));
    const ArchiveProgram::Outcome zip = ArchiveProgram::run(
        QStringLiteral("zip"),
        {QStringLiteral("-r"), QStringLiteral("-y"), archive, QStringLiteral(".")}, folder.path(),
        30000);
    QVERIFY2(zip.succeeded, qPrintable(zip.reason));

    ZipListing listing;
    QString error;
    QVERIFY2(listing.read(archive, &error), qPrintable(error));
    QHash<QString, ZipListing::Member> members;
    for (const ZipListing::Member &member : listing.members())
        members.insert(member.name, member);
    QVERIFY(members.contains(QStringLiteral("notes/")));
    QCOMPARE(members.value(QStringLiteral("notes/a.json")).unpackedSize, 5000u);
    QVERIFY(!members.value(QStringLiteral("notes/a.json")).isSymlink);
    QVERIFY(members.value(QStringLiteral("link")).isSymlink);
    QVERIFY(!listing.isSafeToUnpack(&error));
    QCOMPARE(error, QStringLiteral("the archive holds a link, which is not unpacked: link"));
}

void TestArchiveTools::listingOfTooManyMembers()
{
    // More members than a plain ZIP can count: written as ZIP64, refused by its count.
    ZipWriter archive;
    for (int i = 0; i <= ArchiveLimits::MaxMembers; ++i)
        archive.addMember({QByteArray::number(i, 36), QByteArray(), 0100644, -1});
    const QString path = m_dir.filePath(QStringLiteral("many.zip"));
    QVERIFY(archive.write(path));

    ZipListing listing;
    QString error;
    QVERIFY(!listing.read(path, &error));
    QCOMPARE(error, ArchiveLimits::tooLargeMessage());

    QTemporaryDir target;
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(path, target.path(), 30000);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.reason, ArchiveLimits::tooLargeMessage());
    QVERIFY(QDir(target.path()).isEmpty());
}

void TestArchiveTools::listingOfLargeMember()
{
    // One member whose listed size needs ZIP64 fields.
    ZipWriter archive;
    archive.addMember({"small", "abc", 0100644, -1});
    archive.addMember({"big", "x", 0100644, qint64(5) * 1024 * 1024 * 1024});
    const QString path = m_dir.filePath(QStringLiteral("big.zip"));
    QVERIFY(archive.write(path));

    ZipListing listing;
    QString error;
    QVERIFY(!listing.read(path, &error));
    QCOMPARE(error, ArchiveLimits::tooLargeMessage());
}

void TestArchiveTools::listingThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    ZipWriter good;
    good.addFile(QStringLiteral("a.txt"), "hello");
    const QByteArray bytes = good.bytes();

    QTest::newRow("empty file") << QByteArray() << "this is not a ZIP archive";
    QTest::newRow("plain text") << QByteArray(300, 'z') << "this is not a ZIP archive";
    QTest::newRow("directory cut off")
        << bytes.left(bytes.size() - 40) << "this is not a ZIP archive";
    QByteArray wrongOffset = bytes;
    wrongOffset[wrongOffset.size() - 6] = char(0x7f); // the directory's offset, far away
    QTest::newRow("directory offset beyond the file")
        << wrongOffset << "the archive's directory is damaged";
    QByteArray wrongCount = bytes;
    wrongCount[wrongCount.size() - 12] = 2; // two members listed, one there
    QTest::newRow("more members listed than present")
        << wrongCount << "the archive's directory is damaged";
}

void TestArchiveTools::listingThatCannotBeRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("broken.zip"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    ZipListing listing;
    QString reason;
    QVERIFY(!listing.read(path, &reason));
    QCOMPARE(reason, error);
}

void TestArchiveTools::memberNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");

    QTest::newRow("plain") << "config.json" << true;
    QTest::newRow("in a folder") << "notes/abc.json" << true;
    QTest::newRow("dots inside a name") << "file_..x" << true;
    QTest::newRow("current folder") << "./notes/a.json" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../a" << false;
    QTest::newRow("parent in the middle") << "notes/../../a" << false;
    QTest::newRow("parent at the end") << "notes/.." << false;
    QTest::newRow("backslash parent") << "notes\\..\\..\\a" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("absolute with backslash") << "\\server\\share" << false;
    QTest::newRow("drive letter") << "C:windows" << false;
}

void TestArchiveTools::memberNames()
{
    QFETCH(QString, name);
    QFETCH(bool, inside);
    QCOMPARE(ArchiveLimits::isInsideFolder(name), inside);
}

void TestArchiveTools::readFileStaysInItsFolder()
{
    QTemporaryDir outside;
    QFile secret(outside.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("the user's secret");
    secret.close();

    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("notes")));
    QFile note(folder.filePath(QStringLiteral("notes/a.json")));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("{}");
    note.close();
    QVERIFY(QFile::link(secret.fileName(), folder.filePath(QStringLiteral("notes/b.json"))));
    QVERIFY(QFile::link(outside.path(), folder.filePath(QStringLiteral("elsewhere"))));

    QCOMPARE(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes/a.json")),
             QByteArray("{}"));
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes/b.json")).isEmpty());
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("elsewhere/secret.txt")).isEmpty());
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("../") +
                                                     QFileInfo(outside.path()).fileName() +
                                                     QStringLiteral("/secret.txt"))
                .isEmpty());
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes")).isEmpty());

    QString offending;
    QVERIFY(!ZipUnpacker::holdsOnlyPlainFiles(folder.path(), &offending));
    QVERIFY(offending == QLatin1String("notes/b.json") || offending == QLatin1String("elsewhere"));
}

QTEST_GUILESS_MAIN(TestArchiveTools)
#include "tst_archivetools.moc"
