// SPDX-License-Identifier: MIT
// The store keeps its lock while a job or the sync opens connections of its own. Another
// program that reads the store and closes it again merges the log into the file and deletes
// it when it finds no other lock on the file: the program's later commits would go into a
// deleted log, lost when the program is killed. The program's side runs in a process of its
// own (store_holder), which is killed after its commits.

#include "tests/support/storeopenwatch.h"
#include "tests/support/temporarydatadir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

/// Reads lines of `process` until one starts with `prefix`; that line, or empty when the
/// process ended or 30 seconds passed first.
QString lineStartingWith(QProcess &process, const QString &prefix)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        if (process.state() == QProcess::NotRunning)
            return QString();
        process.waitForReadyRead(1000);
    }
    return QString();
}

} // namespace

class TestStoreLock : public QObject
{
    Q_OBJECT

private slots:
    void commitsOutliveAnotherProgramsRead_data();
    void commitsOutliveAnotherProgramsRead();
    void memoryIsNotCountedForAStoreThatExists();
};

void TestStoreLock::commitsOutliveAnotherProgramsRead_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("an archive job ran") << "job";
    QTest::newRow("the sync's connection is open") << "sync";
}

void TestStoreLock::commitsOutliveAnotherProgramsRead()
{
    QFETCH(QString, mode);
    const NotesTest::TemporaryDataDir dataDir;
    QVERIFY(dataDir.isValid());
    const NotesTest::StoreOpenWatch watch(QStringLiteral(STORE_OPEN_WATCH));
    QVERIFY(watch.isValid());

    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    watch.watch(&environment);
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral(STORE_HOLDER), {mode, dataDir.filePath(QStringLiteral("b.zip"))});
    const auto endHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished(10000);
    });
    QVERIFY(holder.waitForStarted(10000));
    QVERIFY2(!lineStartingWith(holder, QStringLiteral("ready")).isEmpty(),
             qPrintable(QStringLiteral("exit code %1: %2")
                            .arg(holder.exitCode())
                            .arg(QString::fromUtf8(holder.readAllStandardError()))));
    const QStringList stores =
        QDir(dataDir.path()).entryList({QStringLiteral("zentrio_notes_*.db")}, QDir::Files);
    QCOMPARE(stores.size(), 1);
    const QString store = dataDir.filePath(stores.constFirst());

    // Another program reads the store, and closes it.
    QProcess reader;
    reader.start(QStringLiteral(STORE_HOLDER), {QStringLiteral("read"), store});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             QStringLiteral("notes 1"));

    holder.write("\n");
    const QString stored = lineStartingWith(holder, QStringLiteral("stored "));
    QVERIFY2(!stored.isEmpty(), qPrintable(QString::fromUtf8(holder.readAllStandardError())));
    const QStringList ids = stored.mid(7).split(QLatin1Char(' '));
    QCOMPARE(ids.size(), 3);
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));

    const auto removeConnection =
        qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("check")); });
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(store);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE id IN (?, ?, ?)")));
        for (const QString &id : ids)
            query.addBindValue(id);
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toInt(), 3);
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
    }

    // Nothing of the program opened a file of the store beside SQLite.
    QCOMPARE(watch.openings(), QString());
}

// The searches' readers would all wait on the lock of SQLite's count of its memory: it is
// switched off before the program first uses SQLite, also when the store is there already.
void TestStoreLock::memoryIsNotCountedForAStoreThatExists()
{
    const NotesTest::TemporaryDataDir dataDir;
    QVERIFY(dataDir.isValid());
    const QString store = dataDir.filePath(QStringLiteral("notes.db"));
    // The first run makes the store, the second opens it as it is.
    for (const QString &run : {QStringLiteral("new store"), QStringLiteral("existing store")}) {
        QProcess process;
        process.start(QStringLiteral(STORE_HOLDER), {QStringLiteral("memory"), store});
        QVERIFY(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        QVERIFY2(output == QLatin1String("memory counted 0"), qPrintable(run + ": " + output));
        QVERIFY(QFile::exists(store));
    }
}

QTEST_GUILESS_MAIN(TestStoreLock)
#include "tst_storelock.moc"
