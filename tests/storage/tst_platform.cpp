// SPDX-License-Identifier: MIT
// The data directory, the client identifier and the paths made from them.

#include "storage/database.h"
#include "storage/platform.h"
#include "storage/uuidgenerator.h"
#include "tests/support/fulldisk.h"
#include "tests/support/temporarydatadir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultDataDir();
    void dataDirFromEnvironment();
    void newClientId();
    void clientIdWithLineFeed();
    void blankClientIdIsReplaced();
    void unreadableClientIdIsKept();
    void invalidClientIdIsKept_data();
    void invalidClientIdIsKept();
    void clientIdThatCannotBeStored();
    void clientIdOnAFullDisk();
    void attachmentsDir();
};

void TestPlatform::initTestCase()
{
    // The default location must never be the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestPlatform::defaultDataDir()
{
    const QByteArray previous = qgetenv("NOTES_DATA_DIR");
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/zentrio/notes";

    qunsetenv("NOTES_DATA_DIR");
    QCOMPARE(Platform::dataDir(), expected);
    QVERIFY(QFileInfo(expected).isDir());

    qputenv("NOTES_DATA_DIR", "");
    QCOMPARE(Platform::dataDir(), expected);

    qputenv("NOTES_DATA_DIR", previous);
}

void TestPlatform::dataDirFromEnvironment()
{
    NotesTest::TemporaryDataDir data;
    const QString nested = data.path() + QStringLiteral("/not/there/yet");
    qputenv("NOTES_DATA_DIR", nested.toUtf8());
    QCOMPARE(Platform::dataDir(), nested);
    QVERIFY(QFileInfo(nested).isDir());

    // A relative path is used as it is, against the working folder.
    const QString previousCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(data.path()));
    qputenv("NOTES_DATA_DIR", "relative/data");
    QCOMPARE(Platform::dataDir(), QStringLiteral("relative/data"));
    QVERIFY(QFileInfo(data.path() + "/relative/data").isDir());
    QVERIFY(QDir::setCurrent(previousCwd));

    // Not cached: the next call follows the environment.
    qputenv("NOTES_DATA_DIR", data.path().toUtf8());
    QCOMPARE(Platform::dataDir(), data.path());
}

void TestPlatform::newClientId()
{
    NotesTest::TemporaryDataDir data;
    const QString id = Platform::clientId();
    QVERIFY(UuidGenerator::isUuid(id));
    QCOMPARE(readFile(data.filePath("client_id")), id.toUtf8()); // no line feed
    QCOMPARE(Platform::clientId(), id);
    QCOMPARE(Platform::clientIdPath(), data.path() + "/client_id");
    QCOMPARE(Platform::databasePath(), data.path() + "/zentrio_notes_" + id + ".db");
}

void TestPlatform::clientIdWithLineFeed()
{
    NotesTest::TemporaryDataDir data;
    const QByteArray stored = "123e4567-e89b-12d3-a456-426614174000\n";
    QVERIFY(writeFile(data.filePath("client_id"), stored));
    QCOMPARE(Platform::clientId(), QStringLiteral("123e4567-e89b-12d3-a456-426614174000"));
    QCOMPARE(readFile(data.filePath("client_id")), stored);
}

void TestPlatform::blankClientIdIsReplaced()
{
    NotesTest::TemporaryDataDir data;
    QVERIFY(writeFile(data.filePath("client_id"), " \n\t "));
    const QString id = Platform::clientId();
    QVERIFY(UuidGenerator::isUuid(id));
    QCOMPARE(readFile(data.filePath("client_id")), id.toUtf8());
    QCOMPARE(Platform::clientId(), id);
}

// A client_id that exists but cannot be read names a database that may still be there: no
// other id may take its place, and opening fails instead of starting an empty database.
void TestPlatform::unreadableClientIdIsKept()
{
    NotesTest::TemporaryDataDir data;
    QVERIFY(QDir(data.path()).mkdir("client_id"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Platform: cannot read .*client_id"));
    QVERIFY(Platform::clientId().isEmpty());
    QVERIFY(QFileInfo(data.filePath("client_id")).isDir());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Platform: cannot read"));
    QVERIFY(Platform::databasePath().isEmpty());

    Database database;
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Failed to open database: no database"));
    QVERIFY(!database.open(QString()));
    QCOMPARE(QDir(data.path()).entryList(QDir::Files), QStringList());
}

void TestPlatform::invalidClientIdIsKept_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("not a UUID") << QByteArray("hello world");
    QTest::newRow("a path") << QByteArray("../../somewhere/else");
    QTest::newRow("braces") << QByteArray("{123e4567-e89b-12d3-a456-426614174000}");
    QTest::newRow("cut short") << QByteArray("123e4567-e89b-12d3-a456");
}

void TestPlatform::invalidClientIdIsKept()
{
    QFETCH(QByteArray, stored);
    NotesTest::TemporaryDataDir data;
    QVERIFY(writeFile(data.filePath("client_id"), stored));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("does not hold a valid client identifier"));
    QVERIFY(Platform::clientId().isEmpty());
    QCOMPARE(readFile(data.filePath("client_id")), stored);
}

// An id that was not stored would be a different one on the next start: better no id at all.
void TestPlatform::clientIdThatCannotBeStored()
{
    NotesTest::TemporaryDataDir data;
    const QString blocker = data.filePath("a-file");
    QVERIFY(writeFile(blocker, "not a folder"));
    qputenv("NOTES_DATA_DIR", blocker.toUtf8());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Platform: cannot store the client identifier"));
    QVERIFY(Platform::clientId().isEmpty());
    QCOMPARE(readFile(blocker), QByteArray("not a folder"));
}

// On a full disk the new id's file would be empty, and the next start would make yet
// another id (and so another database): no id is given instead.
void TestPlatform::clientIdOnAFullDisk()
{
    NotesTest::TemporaryDataDir data;
    NotesTest::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fill());
    qputenv("NOTES_DATA_DIR", disk.path().toUtf8());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Platform: cannot store the client identifier"));
    QVERIFY(Platform::clientId().isEmpty());
    QVERIFY(!QFile::exists(disk.filePath("client_id")));
}

void TestPlatform::attachmentsDir()
{
    NotesTest::TemporaryDataDir data;
    QCOMPARE(Platform::attachmentsDir(), data.path() + "/attachments");
    QVERIFY(QFileInfo(data.path() + "/attachments").isDir());
    QVERIFY(QDir(data.path() + "/attachments").removeRecursively());
    Platform::attachmentsDir();
    QVERIFY(QFileInfo(data.path() + "/attachments").isDir());
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
