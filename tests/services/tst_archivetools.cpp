// SPDX-License-Identifier: MIT
#include "services/archivelimits.h"
#include "services/archiveprogram.h"
#include "services/ziplisting.h"
#include "services/zipunpacker.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using NotesTest::ZipWriter;

namespace {

/// The archive with `size` as the unpacked size it lists for `name`, in its directory and
/// in the member's own header; the data and its checksum stay as they are.
QByteArray withListedSize(QByteArray archive, const QByteArray &name, quint32 size)
{
    // Writes `value` into the four bytes at `at`, lowest byte first, which is the little-endian
    // order ZIP uses for its fields. For example, 1000 becomes the bytes 0xE8 0x03 0x00 0x00.
    const auto patch = [&archive](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            archive[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    // Reads a two-byte little-endian count at `at`, such as a name length. The bytes 0x07 0x00
    // give 7, the length of "big.bin".
    const auto length = [&archive](qsizetype at) {
        return qsizetype(quint8(archive.at(at))) | qsizetype(quint8(archive.at(at + 1))) << 8;
    };
    // Every central directory header starts with PK\1\2. In the ZIP layout its name length sits at
    // offset 28, its name at 46 and its unpacked size at 24. The search goes on four bytes past
    // each hit, so the same signature is not found twice.
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0;
         at = archive.indexOf("PK\x01\x02", at + 4)) {
        if (archive.mid(at + 46, length(at + 28)) == name)
            patch(at + 24, size);
    }
    // Every local header starts with PK\3\4, with its name length at 26, its name at 30 and its
    // unpacked size at 22. Both listings of the member are patched, so the directory and the
    // member header give the same false size.
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0;
         at = archive.indexOf("PK\x03\x04", at + 4)) {
        if (archive.mid(at + 30, length(at + 26)) == name)
            patch(at + 22, size);
    }
    // The archive is taken by value, so the caller's bytes stay as they were.
    return archive;
}

/// The bytes of every file under `folder`, added up.
qint64 bytesUnder(const QString &folder)
{
    // Counts a 64-bit total, so several 8 MB files cannot overflow it.
    qint64 total = 0;
    // Listing only Files means folders add nothing themselves. Hidden takes in dot-files, and
    // Subdirectories walks into every nested folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

/** Whether a running process has `text` in its command line. */
bool processMentioning(const QString &text)
{
    // The command lines are raw bytes, so the text is compared in the local 8-bit encoding.
    const QByteArray wanted = text.toLocal8Bit();
    // Every folder under /proc is visited, not only those named by process numbers. An entry whose
    // cmdline cannot be opened, including a process that ended after the listing, fails the open
    // below and is passed over.
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process));
        // A cmdline holds the arguments separated by NUL bytes. A plain substring search still
        // finds text inside any one argument, such as the shell's script that holds the marker
        // path.
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(wanted))
            return true;
    }
    return false;
}

} // namespace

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
    // Every later test writes its archives and markers into m_dir, so the run stops here if it
    // could not be created.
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

    void unpackGivesTheArchivedFiles();
    void unpackTakesTheArchiveNameAsItIs_data();
    void unpackTakesTheArchiveNameAsItIs();
    void memberThatUnpacksPastItsSizeIsRefused_data();
    void memberThatUnpacksPastItsSizeIsRefused();

private:
    // This folder lasts for the whole run, so a file written by one test or data row can still be
    // there for the next. memberThatUnpacksPastItsSizeIsRefused removes made.zip for that reason.
    QTemporaryDir m_dir;
};

void TestArchiveTools::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestArchiveTools::programOutcome_data()
{
    // The reason column is only a prefix of the expected text.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("exitedWithError");
    QTest::addColumn<QString>("reason");

    // A clean exit carries no reason at all.
    QTest::newRow("clean exit") << "sh" << QStringList{"-c", "exit 0"} << true << false << "";
    // With output on standard error, the reason starts with that output rather than with the exit
    // code.
    QTest::newRow("exit code with error output")
        << "sh" << QStringList{"-c", "echo 'zip error: Nothing to do' >&2; exit 12"} << false
        << true << "zip error: Nothing to do";
    // With no output, the reason is built from the program name and its exit code.
    QTest::newRow("exit code without output")
        << "sh" << QStringList{"-c", "exit 3"} << false << true << "sh ended with exit code 3";
    // The shell kills itself with a signal. That is not an exit with an error code, so both flags
    // stay false.
    QTest::newRow("crash") << "sh" << QStringList{"-c", "kill -SEGV $$"} << false << false
                           << "sh stopped unexpectedly";
    // A program that cannot be started counts neither as success nor as an exit with an error.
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

    // The last argument is the time limit in milliseconds: 300 gives "0.3 seconds" in
    // programRunningTooLongIsKilled.
    const ArchiveProgram::Outcome outcome =
        ArchiveProgram::run(program, arguments, m_dir.path(), 10000);
    QCOMPARE(outcome.succeeded, succeeded);
    QCOMPARE(outcome.exitedWithError, exitedWithError);
    // An empty expected reason demands an empty one. Otherwise the outcome may add text after the
    // expected start. The actual reason is printed when the check fails.
    QVERIFY2(reason.isEmpty() ? outcome.reason.isEmpty() : outcome.reason.startsWith(reason),
             qPrintable(outcome.reason));
}

void TestArchiveTools::programRunningTooLongIsKilled()
{
    // The script creates this marker only after its three-second sleep, so the file exists only if
    // the shell outlived the limit.
    const QString marker = m_dir.filePath(QStringLiteral("still-running"));
    // A 300 ms limit against a 3 s sleep, run with no working folder given.
    const ArchiveProgram::Outcome outcome = ArchiveProgram::run(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep 3; touch '%1'").arg(marker)}, QString(), 300);
    QVERIFY(!outcome.succeeded);
    QVERIFY(!outcome.exitedWithError);
    // 300 ms is reported as 0.3 seconds.
    QCOMPARE(outcome.reason, QStringLiteral("sh did not finish within 0.3 seconds"));
    // Killed: the shell that would write is gone (its sleep may linger, harmless).
    QVERIFY(!processMentioning(marker));
    // The check comes right after run returns, so the missing marker shows the shell was stopped
    // before its touch could run.
    QVERIFY(!QFile::exists(marker));
}

void TestArchiveTools::listingOfRealZip()
{
    QTemporaryDir folder;
    // The folder holds one regular file of 5000 bytes in a subfolder, plus a symbolic link beside
    // it.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("notes")));
    QFile note(folder.filePath(QStringLiteral("notes/a.json")));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write(QByteArray(5000, 'x'));
    note.close();
    // With -y, zip stores the link itself and not the file it points to, so the target's contents
    // never enter the archive.
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), folder.filePath(QStringLiteral("link"))));

    const QString archive = m_dir.filePath(QStringLiteral("real.zip"));
    // -r recurses and -y keeps links as links. Running "." from the folder makes member names
    // relative, such as "notes/a.json" and "link".
    const ArchiveProgram::Outcome zip = ArchiveProgram::run(
        QStringLiteral("zip"),
        {QStringLiteral("-r"), QStringLiteral("-y"), archive, QStringLiteral(".")}, folder.path(),
        30000);
    QVERIFY2(zip.succeeded, qPrintable(zip.reason));

    ZipListing listing;
    QString error;
    QVERIFY2(listing.read(archive, &error), qPrintable(error));
    // Members are keyed by name, so the checks below do not depend on the order of the listing.
    QHash<QString, ZipListing::Member> members;
    for (const ZipListing::Member &member : listing.members())
        members.insert(member.name, member);
    // zip lists the folder itself as a member, with a trailing slash.
    QVERIFY(members.contains(QStringLiteral("notes/")));
    QCOMPARE(members.value(QStringLiteral("notes/a.json")).unpackedSize, 5000u);
    QVERIFY(!members.value(QStringLiteral("notes/a.json")).isSymlink);
    QVERIFY(members.value(QStringLiteral("link")).isSymlink);
    // Reading the listing succeeds. The link is refused only by the separate isSafeToUnpack check,
    // and the message names the member.
    QVERIFY(!listing.isSafeToUnpack(&error));
    QCOMPARE(error, QStringLiteral("the archive holds a link, which is not unpacked: link"));
}

void TestArchiveTools::listingOfTooManyMembers()
{
    // More members than a plain ZIP can count: written as ZIP64, refused by its count.
    ZipWriter archive;
    // The loop uses <=, so it adds MaxMembers + 1 empty members. Base-36 numbers keep every name
    // distinct and short.
    for (int i = 0; i <= ArchiveLimits::MaxMembers; ++i)
        archive.addMember({QByteArray::number(i, 36), QByteArray(), 0100644, -1});
    const QString path = m_dir.filePath(QStringLiteral("many.zip"));
    QVERIFY(archive.write(path));

    ZipListing listing;
    QString error;
    // The count alone makes reading fail, with the shared too-large message.
    QVERIFY(!listing.read(path, &error));
    QCOMPARE(error, ArchiveLimits::tooLargeMessage());

    QTemporaryDir target;
    // The unpacker refuses the same archive with the same message and leaves the target folder
    // empty.
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(path, target.path(), 30000);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.reason, ArchiveLimits::tooLargeMessage());
    QVERIFY(QDir(target.path()).isEmpty());
}

void TestArchiveTools::listingOfLargeMember()
{
    // One member whose listed size needs ZIP64 fields.
    ZipWriter archive;
    // A small member comes first, so the refusal is not about the first member alone.
    archive.addMember({"small", "abc", 0100644, -1});
    // 5 × 1024³ = 5368709120, which is above 4294967295, the largest 32-bit size, so ZIP64 fields
    // are needed. The qint64 cast keeps the product from overflowing int.
    archive.addMember({"big", "x", 0100644, qint64(5) * 1024 * 1024 * 1024});
    const QString path = m_dir.filePath(QStringLiteral("big.zip"));
    QVERIFY(archive.write(path));

    ZipListing listing;
    QString error;
    // The listed size alone is refused, although the member holds only one byte.
    QVERIFY(!listing.read(path, &error));
    QCOMPARE(error, ArchiveLimits::tooLargeMessage());
}

void TestArchiveTools::listingThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // A valid one-member archive is the base for the damaged copies below.
    ZipWriter good;
    good.addFile(QStringLiteral("a.txt"), "hello");
    const QByteArray bytes = good.bytes();

    QTest::newRow("empty file") << QByteArray() << "this is not a ZIP archive";
    QTest::newRow("plain text") << QByteArray(300, 'z') << "this is not a ZIP archive";
    // Dropping the last 40 bytes cuts into the end of the directory record, so the reader finds no
    // archive at all.
    QTest::newRow("directory cut off")
        << bytes.left(bytes.size() - 40) << "this is not a ZIP archive";
    QByteArray wrongOffset = bytes;
    // This copy and the next keep the end of the archive intact. The reader gets past recognising
    // a ZIP and fails on what the directory says, which gives the second message.
    wrongOffset[wrongOffset.size() - 6] = char(0x7f); // the directory's offset, far away
    QTest::newRow("directory offset beyond the file")
        << wrongOffset << "the archive's directory is damaged";
    QByteArray wrongCount = bytes;
    // Counted from the end of an archive with no trailing comment, this byte is the total member
    // count in the end record.
    wrongCount[wrongCount.size() - 12] = 2; // two members listed, one there
    QTest::newRow("more members listed than present")
        << wrongCount << "the archive's directory is damaged";
}

void TestArchiveTools::listingThatCannotBeRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("broken.zip"));
    // The bytes are written as they are, so the empty row gives a zero-length file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    ZipListing listing;
    QString reason;
    QVERIFY(!listing.read(path, &reason));
    // Each kind of damage must give its exact wording.
    QCOMPARE(reason, error);
}

void TestArchiveTools::memberNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");

    // Only whole ".." components count as leaving the folder: "file_..x" is a plain name, and a
    // "./" component stays inside.
    QTest::newRow("plain") << "config.json" << true;
    QTest::newRow("in a folder") << "notes/abc.json" << true;
    QTest::newRow("dots inside a name") << "file_..x" << true;
    QTest::newRow("current folder") << "./notes/a.json" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../a" << false;
    QTest::newRow("parent in the middle") << "notes/../../a" << false;
    QTest::newRow("parent at the end") << "notes/.." << false;
    // Backslashes count as separators, so this climbs two levels just like the slash form.
    QTest::newRow("backslash parent") << "notes\\..\\..\\a" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("absolute with backslash") << "\\server\\share" << false;
    // A drive prefix is refused even without a separator after it.
    QTest::newRow("drive letter") << "C:windows" << false;
}

void TestArchiveTools::memberNames()
{
    QFETCH(QString, name);
    QFETCH(bool, inside);
    // The check looks only at the name and does not touch the file system.
    QCOMPARE(ArchiveLimits::isInsideFolder(name), inside);
}

void TestArchiveTools::readFileStaysInItsFolder()
{
    QTemporaryDir outside;
    // The secret lies in a folder outside the one being read. Every read below that could reach it
    // must come back empty.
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
    // b.json is a link to the outside file, and "elsewhere" is a link to the outside folder.
    QVERIFY(QFile::link(secret.fileName(), folder.filePath(QStringLiteral("notes/b.json"))));
    QVERIFY(QFile::link(outside.path(), folder.filePath(QStringLiteral("elsewhere"))));

    // A plain file inside the folder is read back whole.
    QCOMPARE(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes/a.json")),
             QByteArray("{}"));
    // A link to a file gives empty bytes, the same as a file that cannot be read.
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes/b.json")).isEmpty());
    // A path through a linked folder gives nothing, even though the file exists there.
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("elsewhere/secret.txt")).isEmpty());
    // Climbing out with "../" and naming the real outside folder by its name also gives nothing.
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("../") +
                                                     QFileInfo(outside.path()).fileName() +
                                                     QStringLiteral("/secret.txt"))
                .isEmpty());
    // A folder gives empty bytes as well.
    QVERIFY(ZipUnpacker::readFile(folder.path(), QStringLiteral("notes")).isEmpty());

    QString offending;
    // The scan stops at the first link it meets, and which of the two that is depends on the walk
    // order, so either name is accepted.
    QVERIFY(!ZipUnpacker::holdsOnlyPlainFiles(folder.path(), &offending));
    QVERIFY(offending == QLatin1String("notes/b.json") || offending == QLatin1String("elsewhere"));
}

void TestArchiveTools::unpackGivesTheArchivedFiles()
{
    QTemporaryDir source;
    // A nested folder plus an empty one. The empty folder can come back only if the archive holds
    // a member for it.
    QVERIFY(QDir(source.path()).mkpath(QStringLiteral("notes/deeper")));
    QVERIFY(QDir(source.path()).mkpath(QStringLiteral("empty folder")));
    // Sizes cover a tiny file, 70000 bytes, 3 MiB + 17 = 3145745 bytes, and a zero-byte file.
    const QHash<QString, QByteArray> files{
        {"manifest.json", "{}"},
        {"notes/a.json", QByteArray(70000, 'a')},
        {"notes/deeper/b.bin", QByteArray(3 * 1024 * 1024 + 17, '\x01')},
        {"notes/empty", QByteArray()},
    };
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        // Each QFile closes at the end of its pass, so every file is complete on disk before zip
        // reads it.
        QFile file(source.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(it.value()), it.value().size());
    }
    const QString archive = m_dir.filePath(QStringLiteral("whole.zip"));
    const ArchiveProgram::Outcome zip = ArchiveProgram::run(
        QStringLiteral("zip"), {QStringLiteral("-r"), archive, QStringLiteral(".")}, source.path(),
        30000);
    QVERIFY2(zip.succeeded, qPrintable(zip.reason));

    QTemporaryDir target;
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(archive, target.path(), 30000);
    QVERIFY2(outcome.succeeded, qPrintable(outcome.reason));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(target.filePath(it.key()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        // Each file must come back byte for byte.
        QCOMPARE(file.readAll(), it.value());
    }
    // The empty folder comes back as a folder, not as a file.
    QVERIFY(QFileInfo(target.filePath(QStringLiteral("empty folder"))).isDir());
}

void TestArchiveTools::unpackTakesTheArchiveNameAsItIs_data()
{
    QTest::addColumn<QString>("name");  // of the archive to unpack
    QTest::addColumn<QString>("other"); // of another archive beside it

    // Each "other" archive is one that the chosen name could select if read as a pattern or an
    // option. That covers a bracket class, the ? and * wildcards, a backslash escape, a name
    // missing its extension, and a leading dash.
    QTest::newRow("brackets") << "b[1].zip" << "b1.zip";
    QTest::newRow("question mark") << "b?.zip" << "bx.zip";
    QTest::newRow("star") << "*.zip" << "a.zip";
    QTest::newRow("backslash before a bracket") << "c\\[2].zip" << "c2.zip";
    QTest::newRow("no extension, one with it beside") << "backup" << "backup.zip";
    QTest::newRow("a leading dash") << "-o.zip" << "o.zip";
}

// unzip reads its archive's name as a pattern: no character of the name may make it open
// another archive than the one chosen.
void TestArchiveTools::unpackTakesTheArchiveNameAsItIs()
{
    QFETCH(QString, name);
    QFETCH(QString, other);

    const QTemporaryDir folder;
    // Both archives hold which.txt containing their own name, so the unpacked text shows which
    // archive was opened.
    for (const QString &archive : {name, other}) {
        ZipWriter writer;
        writer.addFile(QStringLiteral("which.txt"), archive.toUtf8());
        QVERIFY(writer.write(folder.filePath(archive)));
    }
    // Also by a name relative to the working folder, as unzip would see it.
    for (const QString &path : {folder.filePath(name), name}) {
        // The working folder is saved, because the relative form of the name resolves against it.
        const QString previous = QDir::currentPath();
        // Moving into the archive folder lets the bare name, the second path, find the archive.
        QVERIFY(QDir::setCurrent(folder.path()));
        QTemporaryDir target;
        const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(path, target.path(), 30000);
        // The working folder is restored right after unpacking, before any check that could end
        // the test early and leave later tests running in the wrong folder.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY2(outcome.succeeded, qPrintable(outcome.reason));
        QFile which(target.filePath(QStringLiteral("which.txt")));
        QVERIFY(which.open(QIODevice::ReadOnly));
        // The text must be the chosen name and never `other`.
        QCOMPARE(QString::fromUtf8(which.readAll()), name);
    }
}

void TestArchiveTools::memberThatUnpacksPastItsSizeIsRefused_data()
{
    QTest::addColumn<QByteArray>("listedFirst"); // the first member lists this size when set
    QTest::addColumn<quint32>("listedSize");

    // The big member really unpacks to 8 MiB = 8388608 bytes.
    QTest::newRow("lists 1,000 bytes, unpacks 8 MB") << QByteArray("big.bin") << 1000u;
    QTest::newRow("lists no bytes at all") << QByteArray("big.bin") << 0u;
    // 8388607 is one byte short of the real size.
    QTest::newRow("lists a byte too few") << QByteArray("big.bin") << 8u * 1024 * 1024 - 1;
    // 9 MiB = 9437184 bytes, more than the member holds. The unpack must still fail.
    QTest::newRow("lists more than it holds") << QByteArray("big.bin") << 9u * 1024 * 1024;
    // "a small file" is 12 bytes, listed as 3. The big member keeps its true size.
    QTest::newRow("the small file lists fewer bytes") << QByteArray("small.txt") << 3u;
}

// No size an archive lists is trusted: a member that unpacks past its listed size is
// refused when it gets there, before it fills the disk; its file never holds more than
// the listed size, nor the folder more than the archive lists in all.
void TestArchiveTools::memberThatUnpacksPastItsSizeIsRefused()
{
    QFETCH(QByteArray, listedFirst);
    QFETCH(quint32, listedSize);

    QTemporaryDir source;
    QFile big(source.filePath(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 8 MiB of zeros compresses to a small fraction of that, so the archive stays small while its
    // contents are large.
    QCOMPARE(big.write(QByteArray(8 * 1024 * 1024, '\0')), 8 * 1024 * 1024);
    big.close();
    QFile small(source.filePath(QStringLiteral("small.txt")));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("a small file");
    small.close();
    const QString made = m_dir.filePath(QStringLiteral("made.zip"));
    // An earlier row may have left made.zip behind, and zip adds to an existing archive instead of
    // starting a new one.
    QFile::remove(made);
    // Both names are given explicitly, big.bin first.
    const ArchiveProgram::Outcome zip = ArchiveProgram::run(
        QStringLiteral("zip"), {made, QStringLiteral("big.bin"), QStringLiteral("small.txt")},
        source.path(), 30000);
    QVERIFY2(zip.succeeded, qPrintable(zip.reason));
    QFile madeFile(made);
    QVERIFY(madeFile.open(QIODevice::ReadOnly));
    // Only the named member's listed size changes, in both of its headers. Its compressed data and
    // checksum stay as zip wrote them.
    const QByteArray lying = withListedSize(madeFile.readAll(), listedFirst, listedSize);
    const QString path = m_dir.filePath(QStringLiteral("lying.zip"));
    QFile lyingFile(path);
    QVERIFY(lyingFile.open(QIODevice::WriteOnly));
    QCOMPARE(lyingFile.write(lying), lying.size());
    lyingFile.close();

    ZipListing listing;
    QString error;
    // The listing accepts the false size, since the headers agree with each other. The refusal
    // must come from unpacking itself.
    QVERIFY2(listing.read(path, &error), qPrintable(error));

    QTemporaryDir target;
    const ZipUnpacker::Outcome outcome = ZipUnpacker::unpack(path, target.path(), 30000);
    QVERIFY(!outcome.succeeded);
    QVERIFY(!outcome.reason.isEmpty());
    // A member that was never written has size 0, which also passes. For "lists a byte too few",
    // the file may hold at most 8388607 bytes.
    QVERIFY(QFileInfo(target.filePath(QString::fromUtf8(listedFirst))).size() <= listedSize);
    // The total is summed from the listed sizes, including the false one. In the first row that is
    // 1000 + 12 = 1012 bytes at most under the target.
    quint64 listedTotal = 0;
    for (const ZipListing::Member &member : listing.members())
        listedTotal += member.unpackedSize;
    // The whole folder, not only the refused member, must stay within what the archive lists.
    QVERIFY(quint64(bytesUnder(target.path())) <= listedTotal);
}

QTEST_GUILESS_MAIN(TestArchiveTools)
#include "tst_archivetools.moc"
