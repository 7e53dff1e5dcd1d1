// SPDX-License-Identifier: MIT
// A program killed while it migrates the database: the next start finds a database it can
// bring to the current version, with every note.

#include "storage/database.h"
#include "storage/noterepository.h"
#include "tests/storage/migrationfixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace StorageTest::Migrations;

class TestInterruptedMigration : public QObject
{
    Q_OBJECT

private slots:
    void killedMigrationLeavesAStartableDatabase_data();
    void killedMigrationLeavesAStartableDatabase();
};

void TestInterruptedMigration::killedMigrationLeavesAStartableDatabase_data()
{
    QTest::addColumn<int>("fromVersion"); // 0: no database yet
    QTest::newRow("first start") << 0;
    QTest::newRow("upgrade from the first release") << 1;
    QTest::newRow("upgrade from version 2") << 2;
}

// The program is killed before each statement of the migrations in turn (and inside the
// triggers they set off); every time, the next start brings the database to the current
// version with all its notes.
void TestInterruptedMigration::killedMigrationLeavesAStartableDatabase()
{
    QFETCH(int, fromVersion);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString seed = folder.filePath("seed.db");
    const QString path = folder.filePath("interrupted.db");
    if (fromVersion == 1) {
        Database legacy;
        QVERIFY(legacy.open(seed));
        QVERIFY(run(legacy.db(), LegacyVersion1));
    } else if (fromVersion == 2) {
        Database earlier;
        QVERIFY(openWithFirstSchema(earlier, seed));
        QVERIFY(run(earlier.db(), SeedNotes));
        QVERIFY(earlier.migrateToV2_DropNotebookFk());
        QVERIFY(earlier.setVersion(2));
    }
    const auto startFromSeed = [&] {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        return fromVersion == 0 || QFile::copy(seed, path);
    };
    const auto runHelper = [&](qint64 killAt, QProcess &helper) {
        helper.start(QStringLiteral(INTERRUPTED_MIGRATION), {path, QString::number(killAt)});
        return helper.waitForFinished(60000);
    };

    // A run to the end tells how many statements there are to be killed at.
    QVERIFY(startFromSeed());
    QProcess whole;
    QVERIFY(runHelper(0, whole));
    if (whole.exitStatus() == QProcess::NormalExit && whole.exitCode() == 4)
        QSKIP("Qt's SQLite driver runs on another SQLite library than the tests");
    QCOMPARE(whole.exitCode(), 0);
    const QByteArray report = whole.readAllStandardOutput().trimmed();
    QVERIFY2(report.startsWith("statements "), report.constData());
    const qint64 statements = report.mid(11).toLongLong();
    QVERIFY(statements > 20);
    QStringList completeSchema;
    {
        Database complete;
        QVERIFY(complete.open(path));
        QCOMPARE(complete.currentVersion(), Database::SchemaVersion);
        completeSchema = schemaOf(complete.db());
    }

    for (qint64 killAt = 1; killAt <= statements; ++killAt) {
        const QByteArray where =
            QStringLiteral("killed before statement %1 of %2").arg(killAt).arg(statements).toUtf8();
        QVERIFY(startFromSeed());
        QProcess killed;
        QVERIFY(runHelper(killAt, killed));
        QVERIFY2(killed.exitStatus() == QProcess::CrashExit, where.constData());

        Database restarted;
        QVERIFY2(restarted.open(path), where.constData());
        QVERIFY2(restarted.runMigrations(), where.constData());
        QVERIFY2(restarted.currentVersion() == Database::SchemaVersion, where.constData());
        QVERIFY2(schemaOf(restarted.db()) == completeSchema, where.constData());
        if (fromVersion == 2)
            verifySeedNotes(restarted);
        else if (fromVersion == 1)
            QVERIFY2(NoteRepository(&restarted).getById("n-default"), where.constData());
        if (QTest::currentTestFailed())
            QFAIL(where.constData());
    }
}

QTEST_GUILESS_MAIN(TestInterruptedMigration)
#include "tst_interruptedmigration.moc"
